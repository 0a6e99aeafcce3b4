#!/usr/bin/python3
"""Writes catalogue.template.json, the embedded sample catalogue.

Maintainer script, run once by hand; its output is committed. Dates are templates that the app
resolves against the day the seed is first installed: "@{day+N}" becomes the "yyyyMMdd" text of
today plus N days, "@{stamp+N HH:mm:ss}" the "yyyy-MM-dd HH:mm:ss" text of that day and time.
Pictures and documents are addressed with "bundle:" URLs relative to the resources folder.
"""
import json
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "catalogue")
SITE = "https://www.quorvel-education.example"
PIC = "bundle:catalogue/pictures/"
DOC = "bundle:catalogue/documents/"

FAD = "4a33b233b0f34ca67343ae014441ec4b"
FSC = "438c96a1f18d16e2ddaad3686d53ae41"
RES = "59a2104ef3237945cd8378a51f853ca8"

MED = "Medico chirurgo"
INF = "Infermiere"
INFP = "Infermiere pediatrico"
FAR = "Farmacista"
ODO = "Odontoiatra"
FIS = "Fisioterapista"
OST = "Ostetrica/o"
TSRM = "Tecnico sanitario di radiologia medica"
BIO = "Biologo"
DIE = "Dietista"
PSI = "Psicologo"
LOG = "Logopedista"
IGD = "Igienista dentale"
PROFESSIONS = [MED, INF, INFP, FAR, ODO, FIS, OST, TSRM, BIO, DIE, PSI, LOG, IGD,
               "Tecnico sanitario laboratorio biomedico", "Assistente sanitario",
               "Educatore professionale", "Veterinario"]

SPECIALIZATIONS = [
    "Cardiologia", "Medicina generale (medici di famiglia)", "Pediatria",
    "Pediatria (pediatri di libera scelta)", "Anestesia e rianimazione", "Medicina interna",
    "Geriatria", "Neurologia", "Oncologia", "Ginecologia e ostetricia",
    "Ortopedia e traumatologia", "Medicina e chirurgia di accettazione e di urgenza",
    "Malattie dell'apparato respiratorio", "Endocrinologia", "Malattie infettive",
    "Radiodiagnostica", "Farmacia ospedaliera", "Farmacia territoriale", "Odontoiatria",
    "Scienza dell'alimentazione e dietetica", "Psichiatria", "Dermatologia e venereologia",
    "Infermiere", "Infermiere pediatrico", "Fisioterapista", "Ostetrica/o", "Dietista",
    "Tecnico sanitario di radiologia medica", "Igienista dentale", "Logopedista",
]

LEADERS = [
    ("37", "Chiara", "Bellini", "+39 02 8736 4410"),
    ("52", "Marco", "Ferraris", "+39 011 562 3307"),
    ("58", "Elena", "Santoro", "+39 06 4521 8893"),
    ("64", "Luca", "Moretti", "+39 051 644 2190"),
    ("71", "Giulia", "Rinaldi", "+39 081 552 7704"),
    ("83", "Andrea", "Colombo", "+39 055 238 9061"),
]

# id, kind, title, picture theme, city, province, location, start, end (None: one day),
# credits, professions, specializations, leader, objective, extra
EVENTS = [
    # distance learning: long windows, current and coming, a few past for the archive
    (1401, FAD, "Gestione del paziente con scompenso cardiaco cronico", "cardiologia", "", "",
     "Piattaforma FAD Quorvel", -45, 120, "15", [MED, INF], ["Cardiologia", "Medicina interna",
     "Medicina generale (medici di famiglia)", "Infermiere"], "37",
     "Documentazione clinica. Percorsi clinico-assistenziali diagnostici e riabilitativi", {}),
    (1402, FAD, "Antibiotico-resistenza: uso prudente degli antimicrobici", "farmacia", "", "",
     "Piattaforma FAD Quorvel", -20, 160, "10", [MED, FAR, INF], ["Malattie infettive",
     "Farmacia ospedaliera", "Farmacia territoriale", "Medicina interna", "Infermiere"], "52",
     "Linee guida - protocolli - procedure", {}),
    (1403, FAD, "Privacy e protezione dei dati sanitari: il GDPR in ambulatorio", "radiologia",
     "", "", "Piattaforma FAD Quorvel", -90, 30, "6", [MED, INF, FAR, ODO, FIS, PSI],
     ["Medicina generale (medici di famiglia)", "Odontoiatria", "Infermiere", "Fisioterapista"],
     "83", "Etica, bioetica e deontologia", {}),
    (1404, FAD, "Vaccinazioni in età pediatrica: evidenze e comunicazione con le famiglie",
     "pediatria", "", "", "Piattaforma FAD Quorvel", -5, 85, "12", [MED, INFP, INF],
     ["Pediatria", "Pediatria (pediatri di libera scelta)", "Infermiere pediatrico"], "58",
     "Epidemiologia - prevenzione e promozione della salute", {}),
    (1405, FAD, "Nutrizione clinica nel paziente oncologico", "nutrizione", "", "",
     "Piattaforma FAD Quorvel", 10, 190, "9", [MED, DIE, INF, BIO], ["Oncologia",
     "Scienza dell'alimentazione e dietetica", "Dietista", "Infermiere"], "71",
     "Percorsi clinico-assistenziali diagnostici e riabilitativi", {}),
    (1406, FAD, "Il dolore cronico: valutazione e trattamento multimodale", "neurologia", "", "",
     "Piattaforma FAD Quorvel", 25, 210, "18", [MED, INF, FIS, PSI], ["Anestesia e rianimazione",
     "Neurologia", "Medicina generale (medici di famiglia)", "Fisioterapista"], "64",
     "Trattamento del dolore acuto e cronico. Palliazione", {"status": "future"}),
    (1407, FAD, "Diabete di tipo 2: terapie innovative e aderenza", "nutrizione", "", "",
     "Piattaforma FAD Quorvel", -380, -200, "12", [MED, FAR, INF, DIE], ["Endocrinologia",
     "Medicina interna", "Medicina generale (medici di famiglia)", "Farmacia territoriale"], "37",
     "Linee guida - protocolli - procedure", {}),
    (1408, FAD, "Sicurezza del paziente e gestione del rischio clinico", "emergenza", "", "",
     "Piattaforma FAD Quorvel", -730, -560, "20", [MED, INF, OST, TSRM, FIS],
     ["Anestesia e rianimazione", "Medicina interna", "Infermiere", "Ostetrica/o"], "83",
     "Sicurezza del paziente, risk management e responsabilità professionale", {}),
    (1409, FAD, "Comunicazione efficace e relazione di cura", "geriatria", "", "",
     "Piattaforma FAD Quorvel", 3, 180, "8", [MED, INF, PSI, FIS, LOG, OST],
     ["Psichiatria", "Geriatria", "Infermiere", "Logopedista", "Ostetrica/o"], "71",
     "Aspetti relazionali e umanizzazione delle cure", {"img_evento": PIC + "geriatria-medium_large.jpg"}),
    (1410, FAD, "Farmacovigilanza: segnalare le reazioni avverse", "farmacia", "", "",
     "Piattaforma FAD Quorvel", -150, -30, "7", [MED, FAR], ["Farmacia ospedaliera",
     "Farmacia territoriale", "Medicina interna"], "52",
     "Farmaco epidemiologia, farmacoeconomia, farmacovigilanza", {}),
    (1411, FAD, "Radioprotezione del paziente e degli operatori", "radiologia", "", "",
     "Piattaforma FAD Quorvel", 40, 220, "10", [MED, TSRM, ODO], ["Radiodiagnostica",
     "Tecnico sanitario di radiologia medica", "Odontoiatria"], "64",
     "Radioprotezione ai sensi del D.Lgs. 101/2020", {}),
    (1412, FAD, "Salute orale nel paziente fragile", "odontoiatria", "", "",
     "Piattaforma FAD Quorvel", -10, 75, "6", [ODO, IGD, INF], ["Odontoiatria",
     "Igienista dentale", "Geriatria"], "58", "Fragilità e cronicità", {"draft": True}),
    # field training in hospital wards
    (1421, FSC, "Audit clinico sulle cadute in reparto", "geriatria", "Bergamo", "BG",
     "ASST Papa Giovanni XXIII - Medicina interna", -60, 45, "16", [INF, MED, FIS],
     ["Geriatria", "Medicina interna", "Infermiere", "Fisioterapista"], "37",
     "Sicurezza del paziente, risk management e responsabilità professionale", {}),
    (1422, FSC, "Training sul campo in terapia intensiva neonatale", "pediatria", "Padova", "PD",
     "Azienda Ospedale Università Padova - TIN", 14, 104, "25", [INFP, INF, MED],
     ["Pediatria", "Infermiere pediatrico", "Anestesia e rianimazione"], "58",
     "Percorsi clinico-assistenziali diagnostici e riabilitativi", {}),
    (1423, FSC, "Gruppo di miglioramento: triage in pronto soccorso", "emergenza", "Torino", "TO",
     "Ospedale Maria Vittoria - Pronto soccorso", -15, 15, "18", [INF, MED],
     ["Medicina e chirurgia di accettazione e di urgenza", "Infermiere"], "52",
     "Linee guida - protocolli - procedure", {}),
    (1424, FSC, "Affiancamento in ecocardiografia", "cardiologia", "Milano", "MI",
     "Ospedale Niguarda - Cardiologia", 30, 150, "30", [MED], ["Cardiologia"], "83",
     "Contenuti tecnico-professionali specifici di ciascuna professione", {}),
    (1425, FSC, "Gestione degli accessi venosi centrali (PICC e Midline)", "infermieristica",
     "Bologna", "BO", "Policlinico Sant'Orsola - Day hospital oncologico", 7, 67, "14",
     [INF], ["Infermiere", "Oncologia"], "64", "Contenuti tecnico-professionali", {}),
    (1426, FSC, "Audit in farmacia ospedaliera: allestimento delle terapie oncologiche",
     "farmacia", "Napoli", "NA", "Ospedale del Mare - UFA", -400, -310, "20", [FAR],
     ["Farmacia ospedaliera"], "71", "Linee guida - protocolli - procedure", {}),
    (1427, FSC, "Riabilitazione precoce dopo protesi d'anca", "geriatria", "Verona", "VR",
     "Ospedale Borgo Trento - Ortopedia", -720, -650, "22", [FIS, MED, INF],
     ["Ortopedia e traumatologia", "Fisioterapista", "Infermiere"], "37",
     "Percorsi clinico-assistenziali diagnostici e riabilitativi", {}),
    (1428, FSC, "Percorso nascita: gestione del travaglio a basso rischio", "pediatria",
     "Firenze", "FI", "AOU Careggi - Sala parto", 45, 135, "24", [OST, MED],
     ["Ginecologia e ostetricia", "Ostetrica/o"], "83",
     "Percorsi clinico-assistenziali diagnostici e riabilitativi", {}),
    (1429, FSC, "Stroke unit: valutazione della disfagia", "neurologia", "Genova", "GE",
     "Ospedale San Martino - Neurologia", -25, 5, "12", [LOG, INF, MED],
     ["Neurologia", "Logopedista", "Infermiere"], "64",
     "Percorsi clinico-assistenziali diagnostici e riabilitativi", {}),
    (1430, FSC, "Igiene delle mani e prevenzione delle infezioni correlate all'assistenza",
     "infermieristica", "Bari", "BA", "Policlinico di Bari - Direzione sanitaria", 60, 120, "10",
     [INF, MED, OST, FIS], ["Malattie infettive", "Infermiere", "Ostetrica/o"], "52",
     "Epidemiologia - prevenzione e promozione della salute", {"no_image": True}),
    # residential courses in Italian cities
    (1441, RES, "Emergenze cardiologiche: BLSD e ACLS", "emergenza", "Milano", "MI",
     "Centro Congressi Stelline, Corso Magenta 61", 9, 10, "16", [MED, INF],
     ["Cardiologia", "Medicina e chirurgia di accettazione e di urgenza",
      "Anestesia e rianimazione", "Infermiere"], "83", "Contenuti tecnico-professionali", {}),
    (1442, RES, "Ecografia clinica point-of-care", "radiologia", "Roma", "RM",
     "Hotel Nazionale, Piazza di Monte Citorio 131", 16, 17, "14", [MED],
     ["Medicina interna", "Medicina e chirurgia di accettazione e di urgenza",
      "Radiodiagnostica", "Medicina generale (medici di famiglia)"], "58",
     "Contenuti tecnico-professionali", {}),
    (1443, RES, "Pediatria di famiglia: le urgenze in ambulatorio", "pediatria", "Bologna", "BO",
     "Savoia Hotel Regency, Via del Pilastro 2", 22, None, "8", [MED, INFP],
     ["Pediatria (pediatri di libera scelta)", "Pediatria", "Infermiere pediatrico"], "64",
     "Contenuti tecnico-professionali", {}),
    (1444, RES, "Wound care: lesioni da pressione e ulcere vascolari", "infermieristica",
     "Torino", "TO", "Centro Congressi Lingotto, Via Nizza 280", 35, 36, "12", [INF, MED],
     ["Infermiere", "Dermatologia e venereologia", "Geriatria"], "37",
     "Contenuti tecnico-professionali", {}),
    (1445, RES, "Congresso nazionale: continuità assistenziale ospedale-territorio",
     "cardiologia", "Bologna", "BO", "Palazzo della Cultura e dei Congressi, Piazza Costituzione 4",
     70, 71, "10", [MED, INF, FAR, FIS], ["Medicina interna", "Geriatria",
     "Medicina generale (medici di famiglia)", "Farmacia territoriale", "Infermiere",
     "Fisioterapista"], "71", "Integrazione interprofessionale e multiprofessionale", {}),
    (1446, RES, "Ortodonzia intercettiva nel bambino", "odontoiatria", "Firenze", "FI",
     "Grand Hotel Baglioni, Piazza dell'Unità Italiana 6", 50, 51, "11", [ODO, IGD],
     ["Odontoiatria", "Igienista dentale"], "58", "Contenuti tecnico-professionali", {}),
    (1447, RES, "Aggiornamenti in nutrizione artificiale", "nutrizione", "Napoli", "NA",
     "Hotel Royal Continental, Via Partenope 38", 28, None, "7", [MED, DIE, FAR, INF],
     ["Scienza dell'alimentazione e dietetica", "Dietista", "Farmacia ospedaliera"], "71",
     "Contenuti tecnico-professionali", {}),
    (1448, RES, "Gestione delle vie aeree difficili", "emergenza", "Padova", "PD",
     "Centro Congressi Padova, Via Tommaseo 59", 0, 1, "13", [MED, INF],
     ["Anestesia e rianimazione", "Medicina e chirurgia di accettazione e di urgenza",
      "Infermiere"], "52", "Contenuti tecnico-professionali", {}),
    (1449, RES, "Demenze: diagnosi precoce e presa in carico", "neurologia", "Palermo", "PA",
     "Grand Hotel Piazza Borsa, Via dei Cartari 18", -2, 1, "15", [MED, PSI, INF, FIS],
     ["Neurologia", "Geriatria", "Psichiatria", "Infermiere"], "64",
     "Fragilità e cronicità", {}),
    (1450, RES, "Asma e BPCO: dalle linee guida alla pratica", "cardiologia", "Verona", "VR",
     "Palazzo della Gran Guardia, Piazza Bra 1", 95, None, "6", [MED, FAR, INF],
     ["Malattie dell'apparato respiratorio", "Medicina generale (medici di famiglia)",
      "Farmacia territoriale"], "83", "Linee guida - protocolli - procedure", {}),
    (1451, RES, "Radiologia d'urgenza: casi clinici", "radiologia", "Genova", "GE",
     "Magazzini del Cotone, Porto Antico", -35, -34, "12", [MED, TSRM],
     ["Radiodiagnostica", "Tecnico sanitario di radiologia medica"], "64",
     "Contenuti tecnico-professionali", {}),
    (1452, RES, "Allattamento e sostegno alla genitorialità", "pediatria", "Cagliari", "CA",
     "T Hotel, Via dei Giudicati 66", -395, -394, "9", [OST, INFP, MED],
     ["Ostetrica/o", "Infermiere pediatrico", "Pediatria"], "58",
     "Epidemiologia - prevenzione e promozione della salute", {}),
    (1453, RES, "Il farmacista nella presa in carico del paziente cronico", "farmacia", "Bari",
     "BA", "Nicolaus Hotel, Via Cardinale Agostino Ciasca 27", -420, None, "6", [FAR],
     ["Farmacia territoriale"], "52", "Fragilità e cronicità", {}),
    (1454, RES, "Riabilitazione del pavimento pelvico", "geriatria", "Roma", "RM",
     "Centro Congressi Frentani, Via dei Frentani 4", -760, -759, "14", [FIS, OST, MED],
     ["Fisioterapista", "Ostetrica/o", "Ginecologia e ostetricia"], "37",
     "Contenuti tecnico-professionali", {}),
    (1455, RES, "Elettrocardiografia per infermieri", "cardiologia", "Milano", "MI",
     "Centro Congressi Fondazione Cariplo, Via Romagnosi 8", 120, None, "8", [INF],
     ["Infermiere", "Cardiologia"], "83", "Contenuti tecnico-professionali", {}),
]

THEME_TOPIC = {
    "cardiologia": "le malattie cardiovascolari", "emergenza": "l'emergenza e l'urgenza",
    "pediatria": "la salute materno-infantile", "infermieristica": "l'assistenza infermieristica",
    "farmacia": "la farmacia clinica", "odontoiatria": "la salute orale",
    "radiologia": "la diagnostica per immagini", "nutrizione": "la nutrizione clinica",
    "geriatria": "la fragilità e l'invecchiamento", "neurologia": "le malattie neurologiche",
}
KIND_TEXT = {
    FAD: "Il corso si svolge interamente online sulla piattaforma FAD: lezioni video, materiali "
         "di approfondimento scaricabili e questionario finale di apprendimento (almeno il 75% "
         "di risposte corrette, cinque tentativi disponibili).",
    FSC: "La formazione sul campo prevede attività in reparto con tutor dedicati, incontri di "
         "gruppo e la stesura di un report finale. La presenza è rilevata per ogni sessione.",
    RES: "L'evento residenziale alterna relazioni frontali, discussione di casi clinici ed "
         "esercitazioni pratiche in piccoli gruppi. È richiesta la presenza al 90% delle ore.",
}


def stamp(day, time):
    return f"@{{stamp{day:+d} {time}}}"


def event(e):
    (eid, kind, title, theme, city, prov, location, start, end, credits, profs, specs, leader,
     objective, extra) = e
    topic = THEME_TOPIC[theme]
    content = (f"{title}. Un percorso formativo dedicato a {topic}, pensato per i professionisti "
               f"che vogliono aggiornare le proprie competenze con le evidenze più recenti. "
               f"{KIND_TEXT[kind]} Al termine il partecipante conosce i principali strumenti di "
               f"valutazione e li applica nella pratica quotidiana.")
    fields = {
        "citta": city, "provincia": prov, "location": location,
        "obiettivo_formativo": objective, "categoria": [kind], "crediti_ecm": credits,
        "data_inizio": f"@{{day{start:+d}}}", "data_fine": "" if end is None else f"@{{day{end:+d}}}",
        "id_ecm": f"6012-{eid * 7 % 900000 + 100000}", "professione": profs,
        "specializzazioni": specs, "url-esterno": f"{SITE}/corsi/{eid}" if kind == FAD else "",
        "utente": leader, "img_evento": extra.get("img_evento", ""),
    }
    post = {
        "ID": eid, "guid": f"{SITE}/?post_type=corso&p={eid}", "post_title": title,
        "post_content": content, "post_date": stamp(min(start, 0) - 30, "09:30:00"),
        "post_modified": stamp(min(start, 0) - 2, f"{10 + eid % 8:02d}:{eid % 60:02d}:00"),
        "post_status": "draft" if extra.get("draft") else extra.get("status", "publish"),
        "fields": fields,
    }
    if not extra.get("no_image"):
        post["image"] = {
            "thumbnail": PIC + f"{theme}-medium.jpg",
            "medium": PIC + f"{theme}-medium.jpg",
            "medium_large": PIC + f"{theme}-medium_large.jpg",
            "large": PIC + f"{theme}-large.jpg",
        }
    return str(eid), post


def details(obj, key="details"):
    return {key: obj}


def main():
    constants_values = {
        "EVENT_RES_LAST_MINUTE": "1441,1443,1447",
        "FAD_WEBSITE": "https://fad.quorvel-education.example",
        "ECM_CREDITS_EMAIL": "crediti.ecm@quorvel-education.example",
        "SOCIAL_FACEBOOK": "https://www.facebook.com/QuorvelEducation",
        "SOCIAL_LINKEDIN": "https://www.linkedin.com/company/quorvel-education",
        "SOCIAL_INSTAGRAM": "https://www.instagram.com/quorvel.education",
        "INFO_CONTATTI_INTRO": "Quorvel Education è un provider ECM nazionale che dal 2009 "
            "progetta corsi residenziali, formazione sul campo e corsi a distanza per le "
            "professioni sanitarie.\nLa segreteria è aperta dal lunedì al venerdì, dalle 9:00 "
            "alle 13:00 e dalle 14:00 alle 17:30.\nPer iscrizioni, attestati e informazioni sui "
            "crediti scrivici o chiamaci: rispondiamo entro due giorni lavorativi.",
        "INFO_CONTATTI_INDIRIZZO": "Via Giuseppe Verdi 14, 20121 Milano",
        "INFO_CONTATTI_LAT": "45.4669",
        "INFO_CONTATTI_LONG": "9.1894",
        "INFO_CONTATTI_PHONE": "+390287364400",
        "INFO_CONTATTI_EMAIL": "segreteria@quorvel-education.example",
        "INFO_CONTATTI_WEBSITE": SITE,
        "INFO_PRIVACY_POLICY": "Informativa sul trattamento dei dati personali\n\n"
            "Titolare del trattamento è Quorvel Education S.r.l., Via Giuseppe Verdi 14, 20121 "
            "Milano. L'applicazione non richiede registrazione: i preferiti, i promemoria e i "
            "dati inseriti nei moduli restano sul dispositivo.\n\nI dati che invii per "
            "iscriverti a un corso o per richiedere i crediti ECM (nome, cognome, codice fiscale, "
            "indirizzo e-mail) sono trattati solo per gestire l'iscrizione, rilasciare "
            "l'attestato e comunicare i crediti all'ente competente, come previsto dalla "
            "normativa ECM. Sono conservati per il tempo richiesto dalla legge e non sono ceduti "
            "a terzi per finalità commerciali.\n\nPuoi chiedere in ogni momento l'accesso, la "
            "rettifica o la cancellazione dei tuoi dati scrivendo a "
            "privacy@quorvel-education.example. Hai diritto di proporre reclamo all'Autorità "
            "Garante per la protezione dei dati personali.",
        "INFO_COMPLIANCE": "Compliance e D.Lgs. 231/2001\n\nQuorvel Education ha adottato un "
            "Modello di organizzazione, gestione e controllo ai sensi del Decreto Legislativo "
            "231/2001 e un Codice etico che definisce i principi di legalità, trasparenza e "
            "indipendenza della formazione da interessi commerciali.\n\nUn Organismo di "
            "Vigilanza indipendente verifica l'applicazione del Modello. Le segnalazioni di "
            "possibili violazioni possono essere inviate, anche in forma riservata, a "
            "odv@quorvel-education.example.\n\nI documenti completi sono consultabili qui sotto.",
        "INFO_CHISIAMO_ROZI_LINKPDF": DOC + "certificato-provider-ecm.pdf",
        "INFO_QUALITY_LINKPDF": DOC + "politica-qualita.pdf",
        "INFO_COMPLIANCE_TESTO_LINKPDF": DOC + "codice-etico.pdf",
        "INFO_COMPLIANCE_DECRETO_231_LINKPDF": DOC + "modello-231.pdf",
        "ALL_SPECIALIZATIONS": ",".join(SPECIALIZATIONS),
        "ALL_PROFESSIONS": ",".join(PROFESSIONS),
    }
    constants = {
        k: details({"constantId": k, "value": v, "timestamp_update": stamp(-40, "08:00:00"),
                    "availability_status": "ENABLED"})
        for k, v in constants_values.items()
    }
    types = {
        tid: details({"id": tid, "name": name, "timestamp_update": stamp(-400, "08:00:00"),
                      "availability_status": "ENABLED"})
        for tid, name in ((FAD, "FAD"), (FSC, "FSC"), (RES, "RES"))
    }
    leaders = {
        uid: details({"userId": uid, "name": name, "surname": surname,
                      "email": f"{name[0].lower()}.{surname.lower()}@quorvel-education.example",
                      "phone": phone, "timestamp_update": stamp(-100, "12:00:00"),
                      "availability_status": "ENABLED"})
        for uid, name, surname, phone in LEADERS
    }
    events = dict(event(e) for e in EVENTS)

    def media(mid, seq, kind, url, size, caption, thumb, day):
        path = os.path.join(HERE, url[len("bundle:catalogue/"):])
        size = f"{max(1, round(os.path.getsize(path) / 1000))} KB"
        return {"mediaId": mid, "sequence": seq, "file_type": kind, "file_url": url,
                "file_size": size, "caption": caption, "thumbnail_url": thumb,
                "thumbnail_width": 150 if thumb else 0, "thumbnail_height": 150 if thumb else 0,
                "timestamp_update": stamp(day, "09:00:00")}

    def link(lid, name, seq, url, day):
        return {"linkId": lid, "name": name, "sequence": seq, "url": url,
                "timestamp_update": stamp(day, "09:00:00")}

    news_items = [
        ("n2001", "Nuovo piano formativo: oltre 40 corsi ECM per tutte le professioni", -12,
         "È online il piano formativo dei prossimi mesi: corsi residenziali in dodici città, "
         "percorsi di formazione sul campo nei reparti e un'offerta FAD rinnovata.",
         {"m1": media("m1", 1, "IMAGE", PIC + "news-1.jpg", "31 KB", "Il nuovo piano formativo",
                      PIC + "news-1-thumb.png", -12),
          "m2": media("m2", 2, "PDF", DOC + "programma-congresso.pdf", "2 KB",
                      "Programma preliminare del congresso", "", -12)},
         {"l1": link("l1", "Albo nazionale dei provider ECM", 1, "https://ape.agenas.it", -12)}),
        ("n2002", "Dossier formativo: come completare il triennio", -30,
         "Il dossier formativo permette di programmare i crediti del triennio e ottenere un bonus. "
         "Ecco come costruirlo e quali corsi del nostro catalogo sono coerenti con il tuo profilo.",
         {"m1": media("m1", 1, "IMAGE", PIC + "news-2.jpg", "28 KB", "Dossier formativo",
                      PIC + "news-2-thumb.png", -30)},
         {"l1": link("l1", "Agenas - Educazione Continua in Medicina", 1,
                     "https://www.agenas.gov.it", -30),
          "l2": link("l2", "Il catalogo dei corsi FAD", 2,
                     "https://fad.quorvel-education.example", -30)}),
        ("n2003", "Emergenze in pediatria: posti aggiuntivi a Bologna", -3,
         "Visto il numero di richieste abbiamo aperto una seconda aula per il corso sulle urgenze "
         "pediatriche in ambulatorio. Le iscrizioni sono aperte fino a esaurimento posti.",
         {"m1": media("m1", 1, "IMAGE", PIC + "news-3.jpg", "30 KB", "Aula di simulazione",
                      PIC + "news-3-thumb.png", -3),
          "m2": media("m2", 2, "IMAGE", PIC + "news-4.jpg", "29 KB", "Esercitazioni pratiche",
                      PIC + "news-4-thumb.png", -3)},
         {}),
        ("n2004", "Attestati disponibili nell'area riservata", -1,
         "Gli attestati dei corsi conclusi il mese scorso sono scaricabili dall'area riservata "
         "del sito. I crediti sono stati comunicati all'ente di accreditamento.",
         {}, {"l1": link("l1", "Area riservata", 1, SITE + "/area-riservata", -1)}),
    ]
    news = {}
    for nid, title, day, text, medias, links in news_items:
        news[nid] = {
            "details": {"newsId": nid, "title": title, "content": text,
                        "publish_date": stamp(day, "08:30:00"),
                        "timestamp_update": stamp(day, "08:45:00"),
                        "availability_status": "ENABLED"},
            "medias": medias, "links": links,
        }

    tree = {"prod": {"wp": {"posts": {"post": events}}, "EventType": types,
                     "EventLeader": leaders, "News": news, "Constants": constants}}
    with open(os.path.join(HERE, "catalogue.template.json"), "w", encoding="utf-8") as f:
        json.dump(tree, f, ensure_ascii=False, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
