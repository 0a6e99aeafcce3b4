"""Texts of the sample catalogue's PDF documents (see make-assets.py)."""

DOCUMENTS = [
    ("certificato-provider-ecm.pdf", "Certificato di accreditamento provider ECM", [
        [(None, "Quorvel Education S.r.l., con sede legale in Via Giuseppe Verdi 14, 20121 Milano, "
                "è accreditata come provider standard nel sistema di Educazione Continua in Medicina "
                "(ECM) per l'erogazione di eventi formativi residenziali (RES), di formazione sul "
                "campo (FSC) e di formazione a distanza (FAD) rivolti a tutte le professioni "
                "sanitarie."),
         ("Estremi dell'accreditamento", "Numero di iscrizione all'albo nazionale dei provider: "
                "6012. Tipologia: provider standard. Ambito: nazionale. Data di accreditamento "
                "definitivo: 12 marzo 2019. Il certificato è soggetto a verifica periodica dei "
                "requisiti minimi e delle attività svolte, secondo il regolamento vigente."),
         ("Obblighi del provider", "Il provider garantisce l'indipendenza dei contenuti formativi "
                "da interessi commerciali, la qualità scientifica e didattica degli eventi, la "
                "rilevazione della presenza e della qualità percepita, la valutazione "
                "dell'apprendimento e la trasmissione dei dati dei partecipanti entro i termini "
                "previsti."),
         ],
        [("Ambiti formativi", "Gli eventi del piano formativo annuale riguardano, tra gli altri, "
                "l'emergenza e l'urgenza, la cardiologia, la pediatria, l'assistenza "
                "infermieristica, la farmacia clinica, l'odontoiatria, la diagnostica per "
                "immagini, la nutrizione clinica, la geriatria e la neurologia."),
         ("Comitato scientifico", "Il comitato scientifico approva il piano formativo, verifica "
                "la coerenza degli obiettivi con gli obiettivi formativi nazionali e regionali e "
                "nomina per ogni evento un responsabile scientifico."),
         ("Validità", "Il presente documento riproduce a fini informativi i contenuti del "
                "certificato. Fa fede l'iscrizione all'albo nazionale dei provider."),
         ],
    ]),
    ("politica-qualita.pdf", "Politica per la qualità", [
        [(None, "La Direzione di Quorvel Education considera la qualità della formazione un valore "
                "fondamentale e un impegno verso i professionisti sanitari, i pazienti e il "
                "Servizio Sanitario Nazionale."),
         ("1. Missione", "Progettare ed erogare percorsi di formazione continua aggiornati, "
                "basati sulle migliori evidenze scientifiche disponibili e orientati al "
                "miglioramento della pratica clinica quotidiana."),
         ("2. Principi", "Centralità del discente; indipendenza da interessi commerciali; "
                "trasparenza nella selezione dei docenti; accessibilità dei corsi anche a "
                "distanza; misurazione sistematica dei risultati."),
         ],
        [("3. Obiettivi per l'anno in corso", "Portare almeno all'85% la quota di partecipanti "
                "soddisfatti o molto soddisfatti; ridurre al di sotto del 3% gli eventi annullati; "
                "ampliare l'offerta FAD con almeno dieci nuovi corsi; consegnare gli attestati "
                "entro 30 giorni dalla chiusura di ogni evento."),
         ("4. Sistema di gestione", "Il sistema di gestione per la qualità è conforme alla norma "
                "UNI EN ISO 9001 e comprende il riesame periodico della Direzione, gli audit "
                "interni, la gestione delle non conformità e delle azioni correttive."),
         ],
        [("5. Riesame e diffusione", "La presente politica è riesaminata almeno una volta l'anno, "
                "diffusa a tutto il personale, ai docenti e ai collaboratori, e resa disponibile "
                "al pubblico attraverso l'applicazione e il sito web del provider."),
         (None, "Milano, documento approvato dalla Direzione Generale."),
         ],
    ]),
    ("codice-etico.pdf", "Codice etico e di comportamento", [
        [(None, "Il Codice etico raccoglie i valori e le regole di comportamento che Quorvel "
                "Education chiede di rispettare ad amministratori, dipendenti, docenti, "
                "collaboratori e fornitori."),
         ("Legalità e correttezza", "Ogni attività è svolta nel rispetto delle leggi, dei "
                "regolamenti ECM e delle regole di concorrenza leale. Non sono ammessi omaggi o "
                "vantaggi che possano influenzare l'indipendenza della formazione."),
         ],
        [("Conflitto di interessi", "Docenti e responsabili scientifici dichiarano per iscritto "
                "ogni rapporto con aziende che producono o distribuiscono farmaci, dispositivi o "
                "servizi sanitari. Le dichiarazioni sono valutate prima dell'incarico."),
         ("Riservatezza", "I dati dei partecipanti sono trattati secondo il Regolamento (UE) "
                "2016/679 e usati solo per le finalità formative e di certificazione dei crediti."),
         ],
        [("Segnalazioni", "Chiunque venga a conoscenza di violazioni del Codice può segnalarle "
                "all'Organismo di Vigilanza, anche in forma riservata. Nessuna ritorsione è "
                "ammessa verso chi segnala in buona fede."),
         ("Sanzioni", "La violazione del Codice costituisce illecito disciplinare o "
                "inadempimento contrattuale, secondo il rapporto in essere."),
         ],
    ]),
    ("modello-231.pdf", "Modello di organizzazione, gestione e controllo (D.Lgs. 231/2001)", [
        [(None, "Il Modello descrive le misure adottate da Quorvel Education per prevenire i reati "
                "da cui può derivare la responsabilità amministrativa dell'ente ai sensi del "
                "Decreto Legislativo 8 giugno 2001, n. 231."),
         ("Parte generale", "Contiene i principi del Decreto, la struttura organizzativa, i "
                "compiti dell'Organismo di Vigilanza, il sistema disciplinare e le regole di "
                "formazione e diffusione del Modello."),
         ],
        [("Mappatura dei rischi", "Sono state analizzate le aree di attività sensibili: rapporti "
                "con la Pubblica Amministrazione e con gli enti di accreditamento, gestione dei "
                "contributi e delle sponsorizzazioni, selezione dei docenti, gestione finanziaria, "
                "sicurezza sui luoghi di lavoro, trattamento dei dati."),
         ],
        [("Parte speciale", "Per ogni area sensibile sono definiti protocolli di controllo: "
                "separazione dei compiti, tracciabilità delle decisioni, deleghe e procure "
                "coerenti con le responsabilità, flussi informativi verso l'Organismo di "
                "Vigilanza."),
         ],
        [("Organismo di Vigilanza", "L'Organismo, collegiale e indipendente, vigila sul "
                "funzionamento e sull'osservanza del Modello, ne cura l'aggiornamento e riferisce "
                "periodicamente all'organo amministrativo."),
         ("Aggiornamento", "Il Modello è aggiornato a ogni modifica normativa rilevante o "
                "cambiamento dell'organizzazione."),
         ],
    ]),
    ("programma-congresso.pdf", "Congresso nazionale: programma preliminare", [
        [("Prima giornata", "08:30 Registrazione dei partecipanti. 09:00 Apertura dei lavori. "
                "09:30 Sessione plenaria: la continuità assistenziale tra ospedale e territorio. "
                "11:00 Pausa. 11:30 Tavola rotonda sulle reti tempo-dipendenti. 13:00 Pranzo."),
         ("Seconda giornata", "09:00 Workshop paralleli: gestione del dolore, nutrizione "
                "clinica, farmacovigilanza. 12:30 Questionario di valutazione ECM. 13:00 "
                "Chiusura dei lavori."),
         ],
        [("Informazioni", "Sede: Centro Congressi, Bologna. Crediti ECM richiesti per medici "
                "chirurghi, infermieri, farmacisti e fisioterapisti. Iscrizione tramite "
                "l'applicazione o scrivendo alla segreteria organizzativa."),
         ],
    ]),
]
