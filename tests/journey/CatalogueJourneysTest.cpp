// A user walks through the course catalogue: the kind lists, the search, the details with their
// sheets, the mail composer, the filter, the favourites, the last-minute offers and the archive.
#include "JourneySupport.h"
#include "platform/Platform.h"
#include "ui/Strings.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QUrl>
#include <ctime>
#include <map>
#include <set>

namespace journey {
namespace {

// For each row, the first of `titles` it contains (the row's own text when none), so a failure
// shows which courses came in which order.
std::vector<std::string> coursesIn(const QStringList& rows, const std::vector<QString>& titles) {
    // For each row, takes the first title in list order that the row contains; a row with none
    // becomes "<row text>". For rows {"Corso RES Stroke unit 12/03", "Nuovo"} and titles {"Stroke
    // unit"}, the result is {"Stroke unit", "<Nuovo>"}. Comparing this to the expected titles
    // catches missing courses, extra rows and a wrong order in one check.
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string found = "<" + row.toStdString() + ">";
        // The search stops at the first match, so when two titles both appear in a row, the one
        // earlier in `titles` wins.
        for (const auto& t : titles)
            if (row.contains(t)) {
                found = t.toStdString();
                break;
            }
        out.push_back(found);
    }
    return out;
}

// Converts to std::string so that EXPECT_EQ on two vectors prints readable values when it fails.
std::vector<std::string> strings(const std::vector<QString>& v) {
    std::vector<std::string> out;
    for (const auto& s : v)
        out.push_back(s.toStdString());
    return out;
}

// Percent-decodes a handed-over URI so it can be compared with plain text. A '+' stays a '+' and
// is not turned into a space, which is why the maps check accepts both spellings of the address.
QString decoded(const std::string& uri) {
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(uri));
}

// Adds to the journey fixture a tap on a row found by its section header, which the archive needs
// because every kind section has the same "Anno" rows.
class CatalogueJourney : public JourneyTest {
protected:
    // Taps the row showing `text` in the table section headed `header`, scrolling to it.
    bool tapRowUnder(const QString& header, const QString& text) {
        // Each failure is reported through ADD_FAILURE before returning false, so the caller's
        // ASSERT_TRUE stops the test and the message says which step was missing.
        ui::TableView* t = table();
        if (!t) {
            ADD_FAILURE() << "no table";
            return false;
        }
        // The section's header is found as the user finds it: from the top, scrolling down.
        const QPoint over = centreOf(t->viewport());
        // One wheel step, reporting whether the scroll bar moved. Positive notches go up and
        // negative ones go down, so an unchanged value means an end was reached.
        auto scrolls = [&](int notches) {
            const int before = t->verticalScrollBar()->value();
            wheel(over, notches);
            return t->verticalScrollBar()->value() != before;
        };
        // Scrolls up until the list stops moving, so the search always starts at the top whatever
        // the list's earlier position.
        while (scrolls(5)) {
        }
        // Gives the first section whose header is visible and reads exactly `header`, or -1 while
        // none is on screen.
        auto sectionShown = [&] {
            for (int s = 0; s < t->numberOfSections(); ++s)
                if (auto* h = t->headerViewForSection(s);
                    h && h->isVisible() && h->text() == header)
                    return s;
            return -1;
        };
        int section = sectionShown();
        // Goes down one notch at a time until the header shows. It stops at the end of the list or
        // after 300 notches, whichever comes first.
        for (int i = 0; i < 300 && section < 0 && scrolls(-1); ++i)
            section = sectionShown();
        if (section < 0) {
            ADD_FAILURE() << "no section \"" << header.toStdString() << "\"";
            return false;
        }
        // Accepts only a cell of the found section whose centre lies inside the viewport and which
        // has a visible label equal to `text`. A row that is half scrolled out is not clicked.
        auto find = [&]() -> QWidget* {
            QWidget* port = t->viewport();
            for (auto* cell : t->visibleCells()) {
                auto ip = t->indexPathForCell(cell);
                const QRect r(cell->mapTo(port, QPoint(0, 0)), cell->size());
                if (ip && ip->section == section && port->rect().contains(r.center()) &&
                    findChildText(cell, text))
                    return cell;
            }
            return nullptr;
        };
        // The search is handed to scrollTableUntil, and a null result means the row was never
        // reached.
        QWidget* row = scrollTableUntil(find);
        if (!row) {
            ADD_FAILURE() << "no row \"" << text.toStdString() << "\" under \""
                          << header.toStdString() << "\"";
            return false;
        }
        return click(row);
    }

    // The match is exact and counts only visible labels, so a label that merely contains `text`
    // does not count.
    static bool findChildText(QWidget* cell, const QString& text) {
        for (auto* l : cell->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == text) return true;
        return false;
    }
};

// The FAD courses on offer, in the order their list must show them.
const std::vector<QString> kFadAvailable = {
    "Privacy e protezione dei dati sanitari",
    "Gestione del paziente con scompenso cardiaco cronico",
    "Antibiotico-resistenza",
    "Vaccinazioni in età pediatrica",
    "Comunicazione efficace e relazione di cura",
    "Nutrizione clinica nel paziente oncologico",
    "Il dolore cronico",
    "Radioprotezione del paziente e degli operatori",
};
// The FSC courses on offer, in the order their list must show them.
const std::vector<QString> kFscAvailable = {
    "Audit clinico sulle cadute in reparto",
    "Stroke unit",
    "Gruppo di miglioramento",
    "Gestione degli accessi venosi centrali",
    "Training sul campo in terapia intensiva neonatale",
    "Affiancamento in ecocardiografia",
    "Percorso nascita",
    "Igiene delle mani",
};
// The RES courses on offer, in the order their list must show them.
const std::vector<QString> kResAvailable = {
    "Demenze: diagnosi precoce",
    "Gestione delle vie aeree difficili",
    "Emergenze cardiologiche",
    "Ecografia clinica point-of-care",
    "Pediatria di famiglia",
    "Aggiornamenti in nutrizione artificiale",
    "Wound care",
    "Ortodonzia intercettiva nel bambino",
    "Congresso nazionale",
    "Asma e BPCO",
    "Elettrocardiografia per infermieri",
};

// Walks through each kind's list from the home tiles, checks its courses and their order, then
// searches and clears the search.
TEST_F(CatalogueJourney, EachKindListShowsItsCoursesByDateAndTheSearchNarrowsThem) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    const struct {
        const char* tile;
        const char* kindLabel;
        const std::vector<QString>* courses;
        const char* word;
        // The courses the search for `word` must leave, in list order.
        std::vector<QString> found;
    } kinds[] = {
        // The word is in the course fields (a specialisation), not in the title; the search
        // minds the case ("cardiaco" in the title does not match).
        {"Corsi FAD",
         "Corso FAD",
         &kFadAvailable,
         "Cardio",
         {"Gestione del paziente con scompenso cardiaco cronico"}},
        {"Corsi RES",
         "Corso RES",
         &kResAvailable,
         "cardio",
         {"Emergenze cardiologiche", "Elettrocardiografia per infermieri"}},
        {"Corsi FSC",
         "Corso FSC",
         &kFscAvailable,
         "Bologna",
         {"Gestione degli accessi venosi centrali"}},
    };
    // Each kind starts from the home screen, because every pass ends with a back to "Catalogo
    // ECM".
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.tile);
        ASSERT_TRUE(tap(k.tile));
        ASSERT_TRUE(waitForTitle("EVENTI"));
        ASSERT_TRUE(eventually([&] { return !visibleRows().isEmpty(); }));
        // The whole list is taken, not just the rows on screen, so courses below the fold count
        // too.
        const QStringList rows = allRows();
        // Equal vectors mean the same courses in the same order with no extra row, since an
        // unknown row shows up as "<...>".
        EXPECT_EQ(coursesIn(rows, *k.courses), strings(*k.courses));
        for (const auto& row : rows)
            EXPECT_TRUE(row.contains(k.kindLabel)) << row.toStdString();

        ASSERT_TRUE(tapNamed("searchField"));
        type(k.word);
        EXPECT_EQ(fieldText("searchField"), k.word);
        // When the count never matches, the message shows the rows and the scroll position, since
        // a row scrolled out of view would also change the count.
        EXPECT_TRUE(eventually([&] { return visibleRows().size() == int(k.found.size()); }))
            << visibleRows().join(" // ").toStdString() << " scrolled to "
            << table()->verticalScrollBar()->value() << " of "
            << table()->verticalScrollBar()->maximum();
        EXPECT_EQ(coursesIn(visibleRows(), k.found), strings(k.found));
        // A tap beside the field ends the typing; the text stays and keeps filtering.
        ASSERT_TRUE(click(findNamed("titlePage")));
        EXPECT_TRUE(
            eventually([&] { return QApplication::focusWidget() != findNamed("searchField"); }));
        EXPECT_EQ(fieldText("searchField"), k.word);
        EXPECT_EQ(coursesIn(visibleRows(), k.found), strings(k.found));
        // Back in the field, clearing the text brings the kind's courses back.
        ASSERT_TRUE(tapNamed("searchField"));
        // The cursor goes to the end first so that the backspaces delete the whole word. One
        // backspace per UTF-16 unit matches one per character for these plain words.
        key(Qt::Key_End);
        for (int i = 0; i < int(QString(k.word).size()); ++i)
            key(Qt::Key_Backspace);
        EXPECT_EQ(fieldText("searchField"), "");
        EXPECT_EQ(coursesIn(allRows(), *k.courses), strings(*k.courses));
        // Going back home gets the next kind's tile ready for tapping.
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    }
}

// Searches the FAD list down to one course, then checks what each details row and the menu hand to
// the desktop.
TEST_F(CatalogueJourney, DistanceCourseDetailsOpenThePlatformTheLinkTheCalendarAndCallTheLeader) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FAD"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    // "Cardio" leaves only the heart-failure course, because the search matches the specialisation
    // field and respects case.
    ASSERT_TRUE(tapNamed("searchField"));
    type("Cardio");
    ASSERT_TRUE(eventually([&] { return visibleRows().size() == 1; }));
    // Return is the search button: the field gives up the keyboard, the search stays.
    key(Qt::Key_Return);
    EXPECT_TRUE(
        eventually([&] { return QApplication::focusWidget() != findNamed("searchField"); }));
    EXPECT_EQ(fieldText("searchField"), "Cardio");
    EXPECT_EQ(visibleRows().size(), 1);
    ASSERT_TRUE(tapRow("Gestione del paziente con scompenso cardiaco cronico"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    EXPECT_TRUE(waitForText("Gestione del paziente con scompenso cardiaco cronico"));
    // A course without last-minute places cannot be subscribed to here.
    EXPECT_TRUE(waitForText("Le iscrizioni a questo corso non sono aperte nell'app."));
    EXPECT_FALSE(findText("Iscriviti"));

    // Each step taps a details row, or the menu tab when `row` is empty, then an action. It
    // expects `handed` to be the next thing opened.
    const struct {
        const char* row;   // the details row tapped (empty: the menu tab)
        const char* shown; // what the row shows
        const char* action;
        std::string handed;
    } steps[] = {
        {"Sede:", "Piattaforma FAD", "Apri Piattaforma FAD",
         "https://fad.quorvel-education.example"},
        {"Link:", "Apri la piattaforma FAD", "Apri la piattaforma FAD",
         "https://www.quorvel-education.example/corsi/1401"},
        {"", "", "Apri", "https://www.quorvel-education.example/corsi/1401"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.action);
        // The count of handed-over items is taken before the tap, so the check looks only at what
        // this step hands over.
        const std::size_t before = opened().size();
        // An empty `row` has a NUL first character, and in that case the step uses the menu tab.
        if (*s.row) {
            // The row's label and value must appear together, joined by " | " as visibleRows joins
            // a row's texts.
            EXPECT_TRUE(visibleRows().join("\n").contains(QString(s.row) + " | " + s.shown))
                << visibleRows().join(" // ").toStdString();
            ASSERT_TRUE(tapRow(s.row));
        } else {
            ASSERT_TRUE(tapNamed("tabMenuButton"));
        }
        ASSERT_TRUE(tapAction(s.action));
        // With value_or(""), nothing handed over compares as an empty string and fails readably.
        EXPECT_EQ(nextOpened(before).value_or(""), s.handed);
        EXPECT_TRUE(waitForTitle("Dettaglio corso"));
    }

    // The menu lists the calendar, the leader's number and address and the link; the number
    // calls the leader.
    ASSERT_TRUE(tapNamed("tabMenuButton"));
    // Five actions: cancel, calendar, the leader's number, the leader's address and the link.
    ASSERT_TRUE(eventually([&] { return actionTitles().size() == 5; }))
        << actionTitles().join(" / ").toStdString();
    for (const char* title : {"Annulla", "Aggiungi al calendario", "+39 02 8736 4410",
                              "c.bellini@quorvel-education.example", "Apri"})
        EXPECT_TRUE(actionTitles().contains(title)) << title;
    const std::size_t before = opened().size();
    ASSERT_TRUE(tapAction("+39 02 8736 4410"));
    const std::string call = nextOpened(before).value_or("");
    // An rfind at position 0 that returns 0 means the string starts with "tel:+".
    EXPECT_EQ(call.rfind("tel:+", 0), 0u) << call;
    // The expected number has none of the spaces shown in the menu title.
    EXPECT_EQ(dialledNumber(call), "+390287364410") << call;

    // The menu puts the course into the app's calendar, whose file the desktop then opens.
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tapNamed("tabMenuButton"));
    ASSERT_TRUE(tapAction("Aggiungi al calendario"));
    ASSERT_TRUE(waitForText("Corso aggiunto al calendario."));
    // The calendar file is handed over only after the confirmation sheet's own action, not by the
    // add itself.
    const std::size_t beforeCalendar = opened().size();
    ASSERT_TRUE(tapAction("Apri nel calendario"));
    const std::string calendarFile = nextOpened(beforeCalendar).value_or("");
    EXPECT_EQ(calendarFile.rfind("file://", 0), 0u) << calendarFile;
    EXPECT_EQ(
        calendarFile.substr(calendarFile.size() - std::min<std::size_t>(4, calendarFile.size())),
        ".ics")
        << calendarFile;

    // Back to the list: the search stays and keeps filtering.
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    EXPECT_EQ(fieldText("searchField"), "Cardio");
    EXPECT_EQ(visibleRows().size(), 1);
}

// Opens a RES course's details, checks the rationale tab, the maps handover, the leader's call and
// mail, and a cancelled composer.
TEST_F(CatalogueJourney, ResidentialCourseDetailsOpenTheMapsAndWriteToTheLeader) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    // No link row: the course has no page of its own.
    ASSERT_TRUE(eventually([&] { return !visibleRows().isEmpty(); }));
    // An absence check would pass before the rows finish loading, so the test waits for the app to
    // settle first.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(visibleRows().join("\n").contains("Link:"));
    // The rationale tab shows the course's description instead of the details.
    ASSERT_TRUE(tap("Razionale"));
    ASSERT_TRUE(eventually([&] {
        auto* text = qobject_cast<QTextEdit*>(findNamed("rational"));
        return text && text->toPlainText().startsWith("Emergenze cardiologiche: BLSD e ACLS. Un "
                                                      "percorso formativo");
    }));
    // While the rationale tab is shown, the details table is gone.
    EXPECT_EQ(table(), nullptr);
    ASSERT_TRUE(tap("Dettagli"));
    ASSERT_TRUE(eventually([&] { return table() != nullptr; }));
    EXPECT_FALSE(findNamed("rational"));

    std::size_t before = opened().size();
    ASSERT_TRUE(tapRow("Sede:"));
    ASSERT_TRUE(tapAction("Apri nelle mappe"));
    // Decoding first lets the address be matched as plain text.
    const QString maps = decoded(nextOpened(before).value_or(""));
    EXPECT_TRUE(maps.startsWith("https://")) << maps.toStdString();
    // The address may come through either with spaces or with '+' in their place, and decoding
    // keeps '+' as it is, so both forms are accepted.
    EXPECT_TRUE(maps.contains("=Milano, Centro Congressi Stelline, Corso Magenta 61") ||
                maps.contains("=Milano,+Centro+Congressi+Stelline,+Corso+Magenta+61"))
        << maps.toStdString();

    // The leader's sheet: a call, then a message.
    ASSERT_TRUE(tapRow("Responsabile del progetto"));
    // Three actions: a call, a message and cancel.
    EXPECT_EQ(actionTitles().size(), 3) << actionTitles().join(" / ").toStdString();
    before = opened().size();
    ASSERT_TRUE(tapAction("Chiama +39 055 238 9061"));
    EXPECT_EQ(dialledNumber(nextOpened(before).value_or("")), "+390552389061");
    // The last handover must be the tel: URI, so nothing else was opened after the call.
    EXPECT_EQ(opened().back().rfind("tel:+", 0), 0u) << opened().back();

    // The sheet closes back to the details before it is opened again for the message.
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tapRow("Responsabile del progetto"));
    ASSERT_TRUE(tapAction("Scrivi a a.colombo@quorvel-education.example"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    EXPECT_EQ(fieldText("toField"), "a.colombo@quorvel-education.example");
    // The subject is built from a fixed prefix and the course's full title, which is longer than
    // the list row's title.
    EXPECT_EQ(fieldText("subjectField"),
              "Richiesta informazioni: Emergenze cardiologiche: BLSD e ACLS");
    before = opened().size();
    ASSERT_TRUE(tap("Invia"));
    const std::string mail = nextOpened(before).value_or("");
    EXPECT_EQ(mail.rfind("mailto:a.colombo@quorvel-education.example?", 0), 0u) << mail;
    // The subject is checked after decoding, because the URI carries it percent-encoded.
    EXPECT_TRUE(decoded(mail).contains(
        "subject=Richiesta informazioni: Emergenze cardiologiche: BLSD e ACLS"))
        << mail;
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));

    // Cancel on the composer hands nothing over.
    ASSERT_TRUE(tapRow("Responsabile del progetto"));
    ASSERT_TRUE(tapAction("Scrivi a a.colombo@quorvel-education.example"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    // The count is taken after the composer opens, so only what the cancel might hand over is
    // measured.
    before = opened().size();
    ASSERT_TRUE(tap("Annulla"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    // The test waits for the app to settle, so a late handover would still be counted before the
    // sizes are compared.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(opened().size(), before);

    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
}

// Opens the mail composer from a RES course's leader and checks where the text cursor sits in its
// long fields.
TEST_F(CatalogueJourney, TheMailComposerShowsLongFieldsFromTheirStart) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tapRow("Responsabile del progetto"));
    ASSERT_TRUE(tapAction("Scrivi a a.colombo@quorvel-education.example"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    // A subject longer than its field is read from its start: a field shows the part around
    // its cursor.
    for (const char* name : {"toField", "subjectField"}) {
        auto* field = qobject_cast<QLineEdit*>(findNamed(name));
        ASSERT_TRUE(field);
        // Cursor position 0 means the field shows its text from the beginning.
        EXPECT_EQ(field->cursorPosition(), 0) << name;
    }
    ASSERT_TRUE(tap("Annulla"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
}

// Fills the subscription form in two passes and checks the refusal on missing fields and the mail
// it then prepares.
TEST_F(CatalogueJourney, TheSubscriptionFormAsksForEveryFieldAndPreparesTheMail) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(tapRow("Emergenze cardiologiche"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tap("Iscriviti"));
    ASSERT_TRUE(waitForTitle("Iscrizione al corso"));

    // Missing fields: told, nothing handed over, the typed text kept.
    ASSERT_TRUE(tapNamed("inputName"));
    type("Maria");
    std::size_t before = opened().size();
    ASSERT_TRUE(tap("Prepara la richiesta"));
    ASSERT_TRUE(waitForText("Compila nome, cognome ed e-mail."));
    // The refusal sheet has a single action, which closes it.
    ASSERT_EQ(actionTitles().size(), 1);
    ASSERT_TRUE(tapAction(actionTitles().front()));
    ASSERT_TRUE(waitForTitle("Iscrizione al corso"));
    ASSERT_TRUE(waitUntilIdle());
    // The name typed before the refusal is still in the field after the sheet closes.
    EXPECT_EQ(fieldText("inputName"), "Maria");
    EXPECT_EQ(opened().size(), before);

    ASSERT_TRUE(tapNamed("inputSurname"));
    type("Rossi");
    ASSERT_TRUE(tapNamed("inputEmail"));
    type("maria.rossi@example.org");
    EXPECT_EQ(fieldText("inputName"), "Maria");
    EXPECT_EQ(fieldText("inputSurname"), "Rossi");
    EXPECT_EQ(fieldText("inputEmail"), "maria.rossi@example.org");
    // A tap beside the fields ends the typing; the texts stay.
    ASSERT_TRUE(clickAt(centreOf(findNamed("courseTitle"))));
    EXPECT_EQ(fieldText("inputEmail"), "maria.rossi@example.org");

    ASSERT_TRUE(tap("Prepara la richiesta"));
    ASSERT_TRUE(waitForTitle("Nuovo messaggio"));
    EXPECT_EQ(fieldText("toField"), "a.colombo@quorvel-education.example");
    EXPECT_EQ(fieldText("subjectField"),
              "Iscrizione al corso: Emergenze cardiologiche: BLSD e ACLS");
    auto* body = qobject_cast<QPlainTextEdit*>(findNamed("bodyField"));
    ASSERT_TRUE(body);
    // The body lists the three fields one per line in this order.
    EXPECT_TRUE(body->toPlainText().contains("Nome: Maria\nCognome: Rossi\nE-mail: "
                                             "maria.rossi@example.org"))
        << body->toPlainText().toStdString();
    before = opened().size();
    ASSERT_TRUE(tap("Invia"));
    const std::string mail = nextOpened(before).value_or("");
    EXPECT_EQ(mail.rfind("mailto:a.colombo@quorvel-education.example?", 0), 0u) << mail;
    // The decoded mail body carries the typed surname.
    EXPECT_TRUE(decoded(mail).contains("Cognome: Rossi")) << mail;
}

// Picks cities for the FSC list, checks that backing out forgets the ticks, saves one city, then
// resets the filter.
TEST_F(CatalogueJourney, TheFilterPickerNarrowsTheListToTheChosenCity) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Corsi FSC"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() > 1; }));
    ASSERT_TRUE(tap("Filtri"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    ASSERT_TRUE(tapRow("Scegli le città"));
    // No city chosen yet: the picker opens at once, one row per city of the list's courses.
    // Back from the picker forgets its ticks.
    ASSERT_TRUE(tapRow("Milano"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(visibleRows().join("\n").contains("Milano"));
    ASSERT_TRUE(tapRow("Scegli le città"));
    ASSERT_TRUE(tapRow("Milano"));
    ASSERT_TRUE(tapRow("Bologna"));
    // A second tap removes the tick, so only Milano is saved.
    ASSERT_TRUE(tapRow("Bologna")); // ticked twice: not chosen
    ASSERT_TRUE(tap("Salva"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    EXPECT_TRUE(eventually([&] { return visibleRows().join("\n").contains("Milano"); }))
        << visibleRows().join(" // ").toStdString();
    EXPECT_FALSE(visibleRows().join("\n").contains("Bologna"));

    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    // With Milano chosen, exactly one FSC course stays in the list.
    EXPECT_TRUE(eventually([&] { return visibleRows().size() == 1; }))
        << visibleRows().join(" // ").toStdString();
    EXPECT_EQ(coursesIn(visibleRows(), kFscAvailable),
              std::vector<std::string>{"Affiancamento in ecocardiografia"});

    // A city chosen: the row opens the sheet, whose reset brings every course back.
    ASSERT_TRUE(tap("Filtri"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    ASSERT_TRUE(tapRow("Scegli le città"));
    // With a city already chosen, the row opens a sheet instead of the picker, and its reset
    // action clears the filter.
    ASSERT_TRUE(tapAction("Azzera il filtro"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    // After the reset, the whole FSC list is back in its original order.
    EXPECT_EQ(coursesIn(allRows(), kFscAvailable), strings(kFscAvailable));
}

// Works out from the catalogue data which month to choose and which FSC courses should remain,
// then filters by that month.
TEST_F(CatalogueJourney, TheMonthFilterKeepsTheCoursesStartingInTheChosenMonth) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    // The month the FSC course "Affiancamento in ecocardiografia" starts in, and every FSC
    // course on offer that starts in the same month.
    const platform::Json posts = catalogueTree()["prod"]["wp"]["posts"]["post"];
    const std::string fsc = "438c96a1f18d16e2ddaad3686d53ae41";
    // The first six characters of a yyyyMMdd start date give yyyyMM, the month to match.
    const std::string month =
        posts["1424"]["fields"]["data_inizio"].get<std::string>().substr(0, 6);
    std::vector<QString> sameMonth;
    // Goes through the titles in list order and keeps each one whose post starts in the same
    // month, so the expected vector keeps the list's order.
    for (const auto& title : kFscAvailable)
        for (const auto& [id, post] : posts.items())
            if (QString::fromStdString(post.value("post_title", "")).startsWith(title) &&
                post["fields"]["data_inizio"].get<std::string>().substr(0, 6) == month)
                sameMonth.push_back(title);
    // Day "01" is appended to make a full date. For "202403" this gives 1 March 2024.
    const QDate first = QDate::fromString(QString::fromStdString(month) + "01", "yyyyMMdd");
    // The picker's row text, for example "marzo 2024": the Italian month name followed by the
    // year.
    const QString monthText =
        QLocale(QLocale::Italian).monthName(first.month()) + " " + QString::number(first.year());

    ASSERT_TRUE(tap("Corsi FSC"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    ASSERT_TRUE(eventually([&] { return !visibleRows().isEmpty(); }));
    ASSERT_TRUE(tap("Filtri"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    ASSERT_TRUE(tapRow("Scegli i mesi"));
    ASSERT_TRUE(tapRow(monthText));
    ASSERT_TRUE(tap("Salva"));
    ASSERT_TRUE(waitForTitle("Filtri"));
    EXPECT_TRUE(eventually([&] { return visibleRows().join("\n").contains(monthText); }))
        << visibleRows().join(" // ").toStdString();
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
    // Only the courses of the chosen month remain, in the list's own order.
    EXPECT_EQ(coursesIn(allRows(), kFscAvailable), strings(sameMonth));
}

// Stars and unstars a RES course and checks the favourites list after each change, along with how
// back navigation leaves it.
TEST_F(CatalogueJourney, AStarredCourseIsListedInTheFavouritesUntilUnstarred) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(tap("Preferiti"));
    ASSERT_TRUE(waitForTitle("Preferiti"));
    ASSERT_TRUE(waitUntilIdle());
    // The list is empty at the start; the test waits for the app to settle first so an empty list
    // is not just one still loading.
    EXPECT_TRUE(visibleRows().isEmpty());
    // On the favourites list its own control opens nothing more: one back is home.
    ASSERT_TRUE(tap("Preferiti"));
    ASSERT_TRUE(waitForTitle("Preferiti"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));

    ASSERT_TRUE(tap("Corsi RES"));
    ASSERT_TRUE(tapRow("Ecografia clinica point-of-care"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tapNamed("favoriteOFF"));
    // The star control swaps: the ON control appears and the OFF one is gone.
    EXPECT_TRUE(eventually([&] { return findNamed("favoriteON") && !findNamed("favoriteOFF"); }));
    ASSERT_TRUE(tap("Preferiti"));
    ASSERT_TRUE(waitForTitle("Preferiti"));
    ASSERT_TRUE(eventually([&] { return visibleRows().size() == 1; }));
    EXPECT_TRUE(visibleRows().front().contains("Ecografia clinica point-of-care"));

    // From the favourites, the details' favourites control goes back to the same list.
    ASSERT_TRUE(tapRow("Ecografia clinica point-of-care"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tapNamed("favoriteON"));
    EXPECT_TRUE(eventually([&] { return findNamed("favoriteOFF") != nullptr; }));
    ASSERT_TRUE(tap("Preferiti"));
    ASSERT_TRUE(waitForTitle("Preferiti"));
    EXPECT_TRUE(eventually([&] { return visibleRows().isEmpty(); }));
    // Back from favourites opened from the details returns to the details, and the next back
    // returns to the list.
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("EVENTI"));
}

// Checks that the last-minute tile appears on the home screen, that its list holds only offers,
// and that an offer can be subscribed to.
TEST_F(CatalogueJourney, LastMinuteOffersAreOfferedAfterTheFirstUpdate) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    // The tile is waited for, since it appears only after the first update.
    ASSERT_TRUE(waitForText("Iscrizioni last minute"));
    ASSERT_TRUE(tap("Iscrizioni last minute"));
    ASSERT_TRUE(waitForTitle("Iscrizioni last minute"));
    const std::vector<QString> offers = {"Emergenze cardiologiche", "Pediatria di famiglia",
                                         "Aggiornamenti in nutrizione artificiale"};
    ASSERT_TRUE(eventually([&] { return !visibleRows().isEmpty(); }));
    const QStringList rows = allRows();
    EXPECT_EQ(coursesIn(rows, offers), strings(offers));
    // Every row must carry the last-minute label, not only the three expected courses.
    for (const auto& row : rows)
        EXPECT_TRUE(row.contains("LAST MINUTE")) << row.toStdString();
    ASSERT_TRUE(tapRow("Pediatria di famiglia"));
    ASSERT_TRUE(waitForTitle("Dettaglio corso"));
    // Unlike a course with no last-minute places, an offer shows the subscribe button.
    EXPECT_TRUE(waitForText("Iscriviti"));
}

// Chooses from the live catalogue a year with a finished course of one kind and nothing of another
// kind, then opens both, plus a year with no courses at all.
TEST_F(CatalogueJourney, TheArchiveListsAYearsCoursesOfAKindOrSaysThereAreNone) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    // From the catalogue the app runs on: a year with a finished course of one kind and none
    // of another.
    const platform::Json tree = catalogueTree();
    // Maps each category id found in the data to the kind name used as the archive's section
    // header.
    const std::map<std::string, std::string> kindNames = {
        {"4a33b233b0f34ca67343ae014441ec4b", "FAD"},
        {"438c96a1f18d16e2ddaad3686d53ae41", "FSC"},
        {"59a2104ef3237945cd8378a51f853ca8", "RES"}};
    const std::time_t now = std::time(nullptr);
    char today[9];
    // The "%Y%m%d" format gives eight digits plus the terminating NUL, which is why the buffer
    // holds nine characters. Dates compare as strings in this form.
    std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
    // The first four characters of today's date are the current year.
    const int thisYear = std::atoi(std::string(today, 4).c_str());
    // By the year a course starts in: the kinds with a course that may be over by now, and a
    // finished course of each kind.
    std::map<int, std::set<std::string>> endedByYear;
    std::map<int, std::map<std::string, std::string>> overByYear;
    for (const auto& [id, post] : tree["prod"]["wp"]["posts"]["post"].items()) {
        const auto& f = post["fields"];
        const std::string start = f.value("data_inizio", "");
        std::string end = f.value("data_fine", "");
        // A course without an end date is treated as ending on its start day.
        if (end.empty()) end = start;
        // A course's kind comes from its first category. An id missing from the map makes at throw
        // std::out_of_range, which ends the test.
        const std::string kind = kindNames.at(f["categoria"][0].get<std::string>());
        // The year comes from the first four characters of the start date; a missing start date
        // gives 0.
        const int year = std::atoi(start.substr(0, 4).c_str());
        const std::string status = post.value("post_status", "");
        // Any course that is not a draft and ended on or before today marks its kind as having
        // something that year. This keeps that kind from being picked as the empty one.
        if (end <= today && status != "draft") endedByYear[year].insert(kind);
        // A course counts as finished only if it is published and ended strictly before today. The
        // last such title found for a kind and year is kept.
        if (end < today && status == "publish")
            overByYear[year][kind] = post.value("post_title", "");
    }
    int year = 0;
    std::string emptyKind, fullKind, course;
    // Years are tried from 2019 onward, and the first year with a match ends the search. Within
    // that year the last kind/other pair found wins. For example, if FAD is the only kind with a
    // finished course, then "RES" and later "FSC" both match, and FSC is kept as the empty kind.
    for (int y = 2019; y <= thisYear && !year; ++y) {
        for (const auto& [k, title] : overByYear[y]) {
            for (const char* other : {"RES", "FAD", "FSC"})
                if (!endedByYear[y].count(other)) {
                    year = y;
                    emptyKind = other;
                    fullKind = k;
                    course = title;
                }
        }
    }
    // The test is skipped rather than failed when the data offers no such year.
    if (!year) GTEST_SKIP() << "today's catalogue has no year with one kind missing";

    ASSERT_TRUE(tap("Archivio"));
    ASSERT_TRUE(waitForTitle("Archivio"));
    const struct {
        std::string kind;
        int year;
        std::string course; // empty: the year has none of that kind
    } visits[] = {
        {fullKind, year, course},
        {emptyKind, year, ""},
        // The catalogue has nothing at all that year.
        {"RES", 2019, ""},
    };
    // Each visit goes back to the archive, so the next tapRowUnder starts from the archive list
    // again.
    for (const auto& v : visits) {
        SCOPED_TRACE(v.kind + " " + std::to_string(v.year));
        const QString yearRow = QStringLiteral("Anno %1").arg(v.year);
        // The section header is the kind name, and the row is the year's "Anno" label within that
        // section.
        ASSERT_TRUE(tapRowUnder(QString::fromStdString(v.kind), yearRow));
        ASSERT_TRUE(waitForTitle(yearRow));
        // An empty `course` means the year page must show the no-courses text and no rows.
        if (v.course.empty()) {
            EXPECT_TRUE(waitForText("Nessun corso in questo anno."));
            EXPECT_TRUE(visibleRows().isEmpty()) << visibleRows().join(" // ").toStdString();
        } else {
            EXPECT_TRUE(eventually([&] {
                return visibleRows().join("\n").contains(QString::fromStdString(v.course));
            })) << visibleRows().join(" // ").toStdString();
            EXPECT_FALSE(findText("Nessun corso in questo anno."));
        }
        ASSERT_TRUE(tapNamed("backButton"));
        ASSERT_TRUE(waitForTitle("Archivio"));
    }
}

// Checks the social buttons' handed-over pages, then opens and leaves the information and news
// pages.
TEST_F(CatalogueJourney, TheBarOpensTheSocialPagesAndTheInformation) {
    ASSERT_NO_FATAL_FAILURE(startApp());
    const struct {
        const char* button;
        std::string page;
    } pages[] = {
        {"btnFacebook", "https://www.facebook.com/QuorvelEducation"},
        {"btnLinkedin", "https://www.linkedin.com/company/quorvel-education"},
        {"btnInstagram", "https://www.instagram.com/quorvel.education"},
    };
    // Each button must hand over exactly its own page, and it is checked against the entries
    // opened after its tap.
    for (const auto& p : pages) {
        const std::size_t before = opened().size();
        ASSERT_TRUE(tapNamed(p.button));
        EXPECT_EQ(nextOpened(before).value_or(""), p.page);
    }
    ASSERT_TRUE(tap("Info"));
    ASSERT_TRUE(waitForTitle("Informazioni"));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
    ASSERT_TRUE(tap("News"));
    ASSERT_TRUE(waitForTitle("News"));
    // The news page shows its placeholder text.
    EXPECT_TRUE(waitForText("Le news del provider arrivano con il catalogo."));
    ASSERT_TRUE(tapNamed("backButton"));
    ASSERT_TRUE(waitForTitle("Catalogo ECM"));
}

} // namespace
} // namespace journey
