/*
 * Resolves constants in three tiers: the value held by the data manager's constants manager, then
 * a settings override named DEFAULT_ plus the id, then a table compiled in. Every lookup goes back
 * to the data manager, so nothing is cached here. decimalValue parses numeric texts with "." as
 * separator, independent of the locale.
 */
#include "screens/ScreenConstants.h"

#include "platform/Platform.h"
#include "services/MyApp.h"
#include "services/MyConstantsManager.h"
#include "services/MyDataManager.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace screen_constants {

namespace {

// Built once on first call and shared read-only; ids absent here fall back to the empty string in
// builtInDefault.
const std::map<std::string, std::string>& fixedDefaults() {
    static const std::map<std::string, std::string> defaults = {
        {"INFO_QUALITY_LINKPDF", "bundle:catalogue/documents/politica-qualita.pdf"},
        {"INFO_CHISIAMO_ROZI_LINKPDF", "bundle:catalogue/documents/certificato-provider-ecm.pdf"},
        {"INFO_COMPLIANCE_TESTO_LINKPDF", "bundle:catalogue/documents/codice-etico.pdf"},
        {"INFO_COMPLIANCE_DECRETO_231_LINKPDF", "bundle:catalogue/documents/modello-231.pdf"},
        {"INFO_PRIVACY_POLICY",
         "Informativa sul trattamento dei dati personali\n\n"
         "Titolare del trattamento è Quorvel Education S.r.l., Via Giuseppe Verdi 14, 20121 "
         "Milano. L'applicazione non richiede registrazione: i preferiti, i promemoria e i dati "
         "inseriti nei moduli restano sul dispositivo.\n\n"
         "I dati inviati per iscriversi a un corso o per richiedere i crediti ECM sono trattati "
         "solo per gestire l'iscrizione e rilasciare l'attestato, come previsto dalla normativa "
         "ECM.\n\n"
         "Per accedere ai tuoi dati, rettificarli o cancellarli scrivi a "
         "privacy@quorvel-education.example."},
        {"INFO_COMPLIANCE",
         "Compliance e D.Lgs. 231/2001\n\n"
         "Quorvel Education ha adottato un Modello di organizzazione, gestione e controllo ai "
         "sensi del Decreto Legislativo 231/2001 e un Codice etico che ne definisce i principi "
         "di legalità, trasparenza e indipendenza della formazione.\n\n"
         "I documenti completi sono consultabili qui sotto."},
        {"INFO_CONTATTI_INTRO",
         "Quorvel Education è un provider ECM nazionale per le professioni sanitarie.\n"
         "La segreteria è aperta dal lunedì al venerdì, dalle 9:00 alle 13:00 e dalle 14:00 "
         "alle 17:30.\n"
         "Per iscrizioni, attestati e crediti scrivici o chiamaci."},
        {"INFO_CONTATTI_LAT", "45.4669"},
        {"INFO_CONTATTI_LONG", "9.1894"},
        {"INFO_CONTATTI_INDIRIZZO", "Via Giuseppe Verdi 14, 20121 Milano"},
        {"INFO_CONTATTI_PHONE", "+390287364400"},
        {"INFO_CONTATTI_EMAIL", "segreteria@quorvel-education.example"},
        {"INFO_CONTATTI_WEBSITE", "https://www.quorvel-education.example"},
        {"ECM_CREDITS_EMAIL", "crediti.ecm@quorvel-education.example"},
    };
    return defaults;
}

} // namespace

std::optional<std::string> value(const std::string& constantId) {
    auto data = MyApp::dataManager();
    auto constants = data ? data->constantsManager() : nullptr;
    // A missing data manager or constants manager reads as not stored, so the defaults apply.
    if (!constants) return std::nullopt;
    auto constant = constants->getConstant(constantId);
    if (!constant) return std::nullopt;
    return constant->details.value;
}

std::string valueOrDefault(const std::string& constantId) {
    auto stored = value(constantId);
    return stored ? *stored : builtInDefault(constantId);
}

std::string builtInDefault(const std::string& constantId) {
    // A settings override wins even over the fixed table, e.g. DEFAULT_INFO_PRIVACY_POLICY
    // replaces the built-in policy text.
    if (auto setting = platform::current().settings->string("DEFAULT_" + constantId))
        return *setting;
    auto it = fixedDefaults().find(constantId);
    return it == fixedDefaults().end() ? std::string() : it->second;
}

double decimalValue(const std::string& text) {
    // Skips the same blanks as isspace in the C locale.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    // from_chars takes no leading plus, so both signs are consumed here, and the digit check below
    // turns a doubled sign like "--5" into 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only plain decimal notation: "inf", "nan" and hexadecimal forms are not numbers here.
    if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        return 0;
    double v = 0;
    // The general format accepts fixed and exponent forms; parsing stops at the first character
    // that is not part of the number, so "12.5 km" gives 12.5.
    auto [end, ec] =
        std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    (void)end;
    // Out-of-range input such as "1e999" sets ec and yields 0, as does a nonfinite result.
    if (ec != std::errc() || !std::isfinite(v)) return 0;
    // Example: " -0.75" skips the blank, records the sign, parses 0.75 and returns -0.75.
    return negative ? -v : v;
}

} // namespace screen_constants
