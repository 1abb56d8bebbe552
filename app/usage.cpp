/*
 * Builds the texts of --help and --version. The help is one German text with host-specific parts
 * picked by the path separator, so a build describes only its own system's places.
 * InformationRequest reuses the command-line parser, so whether help is asked for follows exactly
 * the switch rules the program itself applies.
 */
#include "app/usage.h"

#include "app/command_line.h"
#include "platform/path.h"
#include "sicharo_version.h"

namespace {

// The parts of the help that name the host's own places.
struct HostExamples {
  // Multi-line parts keep the 13-blank indent of the switch descriptions and end with a newline,
  // since UsageText adds none after them.
  const char* defaultJobFile;  // where the job file lies without /f, indented lines
  // Sample paths put after Source =, Destination = and Report = of the sample job; source and
  // destination end with the separator, as the help says directories must, the report does not.
  const char* source;
  const char* destination;
  const char* report;
  // Continues a line UsageText has already indented, so it begins without blanks and ends with a
  // newline.
  const char* unattended;  // the rest of /s: where unattended runs start, and its questions
  // Whole lines of their own, each with a two-blank indent and a closing newline.
  const char* history;     // where the run history lies
};

// Chosen by the path separator: a backslash gives the Windows texts, anything else the texts with
// home-directory and XDG paths.
HostExamples ExamplesOfHost() {
  if (platform::kPathSeparator == '\\') {
    // On Windows the default job file depends on where the program lies, so its part names both
    // the place beside the program and the one under %APPDATA%.
    return {
        "             Ohne /f: die Datei neben dem Programm mit der Endung .ini\n"
        "             (z. B. C:\\Sicharo\\sicharo.ini), wenn sie sich dort öffnen oder\n"
        "             anlegen lässt; sonst, und für ein Programm unter \"Program Files\"\n"
        "             immer, %APPDATA%\\Sicharo\\sicharo.ini.\n",
        "C:\\Users\\Anna\\Daten\\",
        "E:\\Sicherung\\Daten\\",
        "C:\\Users\\Anna\\Daten\\Backup.log",
        "(Aufgabenplanung). Fragen, die niemand beantworten kann, gelten\n"
        "             als Nein.\n",
        "  %LOCALAPPDATA%\\Sicharo\\<Name der Auftragsdatei>-<8 Hex-Ziffern>.tsv\n"};
  }
  // Without XDG_CONFIG_HOME or XDG_STATE_HOME the paths lie under the home directory; the texts
  // name both cases.
  return {
      "             Ohne /f: ~/.config/sicharo/sicharo.ini (mit gesetztem\n"
      "             XDG_CONFIG_HOME: $XDG_CONFIG_HOME/sicharo/sicharo.ini). Nur ein\n"
      "             Programm, das nicht installiert ist (Build, eigener Ordner), nimmt\n"
      "             die Datei neben sich mit der Endung .ini, wenn sie sich dort\n"
      "             öffnen oder anlegen lässt.\n",
      "/home/anna/Daten/",
      "/media/sicherung/Daten/",
      "/home/anna/Daten/Backup.log",
      "(cron, ssh). Fragen, die niemand beantworten kann, gelten als Nein.\n",
      "  ~/.local/state/sicharo/<Name der Auftragsdatei>-<8 Hex-Ziffern>.tsv\n"
      "  (mit gesetztem XDG_STATE_HOME: $XDG_STATE_HOME/sicharo/...)\n"};
}

}  // namespace

// Reads the whole command line rather than looking for the words alone, so "/f --help" names a job
// file called --help and asks for nothing, and "--VERSION --help" gives "--version", the first of
// the two in lower case.
std::string InformationRequest(const std::vector<std::string>& parameters) {
  return ReadCommandLine(parameters).InformationRequest;
}

// Part of this text repeats values set in code: the 10 minutes of kScheduledWaitLimit, the 60 s of
// kAfterRunLimitMs, the return values 0 to 3 of ExitCode and the AfterRun environment names; a
// change to any of them has to be made here too.
std::string UsageText() {
  // Picked once per call; its parts are spliced between the fixed lines below.
  const HostExamples host = ExamplesOfHost();
  // The chain starts from a std::string so that each + appends; adjacent literals join at compile
  // time, and kPathSeparator is appended as one character.
  return std::string(kNameAndVersion) +
         " – spiegelt Verzeichnisbäume in eine Richtung, von einer Quelle in ein Ziel.\n"
         "\n"
         "Aufruf: sicharo [/f Auftragsdatei] [/r] [/s] [/n] [/z]\n"
         "\n"
         "  /f Datei   Auftragsdatei verwenden (Pfade mit Leerzeichen in Anführungszeichen).\n" +
         host.defaultJobFile +
         "  /r         alle Aufträge sofort ausführen und danach beenden.\n"
         "  /s         wie /r, ohne sichtbares Fenster; läuft auch ohne Anzeige\n"
         "             " +
         host.unattended +
         "  /n         Vorschau: zeigt je Auftrag, was ein Lauf mit /r oder /s täte (die\n"
         "             Einträge seines Protokolls und ihre Zahlen), und schreibt nichts:\n"
         "             weder im Ziel noch Protokoll, Auftragsdatei oder Versionen. Allein\n"
         "             wie /n /s. Rückgabewert 1, wenn der Lauf nicht sauber enden würde.\n"
         "             Was erst das Schreiben zeigt (volles Ziel, verweigertes Schreiben),\n"
         "             sieht die Vorschau nicht.\n"
         "  /z         wie /s, als Lauf des Zeitplans: ohne Konsolenfenster; wartet auf\n"
         "             Quelle oder Ziel (Warten) höchstens 10 Minuten, ohne zu fragen.\n"
         "  --help     diese Hilfe.   --version   die Version.\n"
         "\n"
         "Ohne Schalter öffnet sich das Hauptfenster; ohne Aufträge zuerst die Konfiguration.\n"
         "\n"
         "Rückgabewerte:\n"
         "  0  alles in Ordnung\n"
         "  1  ein Lauf mit /r oder /s hatte Fehler oder wurde abgebrochen (siehe Protokolle)\n"
         "     oder konnte seinen Verlauf nicht schreiben;\n"
         "     mit /n: der Lauf hätte Fehler, Abbrüche oder ausgelassene Löschungen\n"
         "  2  die Auftragsdatei konnte weder geöffnet noch angelegt werden (siehe Error.log)\n"
         "  3  keine Anzeige verfügbar (für unbeaufsichtigte Läufe /s verwenden)\n"
         "\n"
         "Die Auftragsdatei (INI, eine Gruppe je Auftrag; Verzeichnisse enden auf \"" +
         platform::kPathSeparator +
         "\"):\n"
         "  [Job_1]\n"
         "  Source = " +
         host.source +
         "\n"
         "  Destination = " +
         host.destination +
         "\n"
         "  Report = " +
         host.report +
         "\n"
         "  Recursive = 1\n"
         "  Append = 0\n"
         "  Wait = 0\n"
         "\n"
         "Optional je Auftrag: DeleteLimit = 0 bis 100 (sonst 50; keine ganze Zahl: 50 und\n"
         "CONFIG ERROR). Würde ein Lauf im Ziel alles löschen, weil die Quelle leer ist, oder\n"
         "mindestens 10 Einträge und mehr als DeleteLimit Prozent des Ziels, fragt Sicharo vorher\n"
         "nach (100 schaltet die Prozentgrenze ab). Nach \"Nein\" und immer mit /r oder /s wird "
         "in\n"
         "diesem Auftrag nichts gelöscht; das Protokoll vermerkt DELETE SKIPPED, und /r oder /s\n"
         "enden mit Rückgabewert 1.\n"
         "\n"
         "Optional je Auftrag: Exclude = Muster, getrennt durch |. Was sie nennen, wird weder\n"
         "kopiert noch im Ziel gelöscht oder ersetzt; ausgelassene Verzeichnisse werden nicht\n"
         "gelesen. Ohne / passt ein Muster auf Namen in jeder Tiefe (*.tmp, Thumbs.db), ein /\n"
         "vor dem Ende bindet es an das Auftragsverzeichnis (/Downloads/, Projekte/alt/*.iso),\n"
         "ein / am Ende nur an Verzeichnisse (cache/); * und ? gelten innerhalb eines Namens, **\n"
         "als eigene Ebene für beliebig viele Ebenen (src/**/gen/). Groß-/Kleinschreibung zählt,\n"
         "außer Quelle oder Ziel unterscheiden sie nicht (Windows, FAT, exFAT). Ein fehlerhaftes\n"
         "Muster (leer, ** in einem Namen) bricht den Auftrag ab (CANCEL). SkipMarked = 1 lässt\n"
         "Verzeichnisse mit .nobackup oder CACHEDIR.TAG aus. Beispiel:\n"
         "  Exclude = *.tmp | Thumbs.db | node_modules/ | /Downloads/\n"
         "\n"
         "Versionen (optional je Auftrag): Versions = 1 bewahrt alles, was ein Lauf löscht oder\n"
         "ersetzt, im Ordner .sicharo-versionen oben im Ziel auf, je Lauf in einem Ordner\n"
         "\"JJJJ-MM-TT HHMMSS\"; Versions = ein absoluter Ordnerpfad auf demselben Dateisystem "
         "und\n"
         "Einhängepunkt wie das Ziel nimmt diesen Ordner (0 oder leer: aus). VersionsDays = Tage\n"
         "(sonst 30; 0: nie löschen): ältere Laufordner werden nach einem fehlerfrei beendeten\n"
         "Lauf gelöscht (PRUNED), die VersionsMin (sonst 3) neuesten nicht leeren bleiben immer.\n"
         "Für Platz wird nie gelöscht: ein volles Ziel lässt den Lauf scheitern.\n"
         "\n"
         "Verlauf: jeder Lauf (nicht /n) hängt je Auftrag eine Zeile an den Verlauf seiner\n"
         "Auftragsdatei an (Beginn, Ende, Auftrag, Quelle, Ziel, Ergebnis, Zahlen, Protokoll;\n"
         "durch Tabulatoren getrennt, UTF-8, die neuesten 10000 Zeilen):\n" +
         host.history +
         "Ergebnis: fehlerfrei, fehler, abgebrochen, loeschen-ausgelassen, flush-fehler oder\n"
         "nicht-verfuegbar.\n"
         "\n"
         "Programmweit (Gruppe [Sicharo], wird nie geschrieben): WarnAfterDays = Tage (0 bis\n"
         "3650, sonst 7; 0: aus). Ein Auftrag, dessen letzter fehlerfreier Lauf länger her ist\n"
         "oder der im Verlauf nur Läufe mit Fehlern hat, wird beim Start im Hauptfenster und\n"
         "nach /r oder /s auf der Standardfehlerausgabe genannt, ohne den Rückgabewert zu\n"
         "ändern. Beispiel:\n"
         "  [Sicharo]\n"
         "  WarnAfterDays = 3\n"
         "\n"
         "Endet ein Lauf mit /r oder /s mit Fehlern, nennt eine Meldung auf dem Desktop die\n"
         "Aufträge und ihre Protokolle (ohne Desktop: keine). Ebenfalls in der Gruppe [Sicharo]:\n"
         "AfterRun = Befehl, nach jedem Lauf mit /r oder /s ohne Shell ausgeführt (geteilt wie\n"
         "diese Befehlszeile), nach 60 s beendet; in seiner Umgebung SICHARO_EXIT_CODE,\n"
         "SICHARO_HISTORY, SICHARO_JOB_FILE, SICHARO_REPORTS (ein Pfad je Zeile) und\n"
         "SICHARO_FAILED_JOBS. Nur wenn die Auftragsdatei Ihnen gehört und niemand sonst sie\n"
         "ändern darf; sein Scheitern ist eine Zeile auf der Standardfehlerausgabe.\n";
}

// The same name and version that open the help, on one line ending with a newline.
std::string VersionText() {
  return std::string(kNameAndVersion) + "\n";
}
