#pragma once

#include <QString>
#include <QStringList>

// The recording side of the database location: DataLocator takes the key
// and the folder from its command line and stores the folder as the
// machine-wide value "DataLocator". It runs with administrator rights, so
// it writes that one value under that one key and nothing else.
namespace datalocator {

// The only key DataLocator writes under (letter case does not matter).
inline constexpr char16_t kAcceptedKey[] = u"Software\\Quillfen\\Velmora";
inline constexpr char16_t kValueName[] = u"DataLocator";

enum class Outcome {
    Written,     // the folder is recorded and read back unchanged
    NothingToDo, // no key or no folder on the command line
    KeyRefused,  // a key other than ours; nothing written
    Failed,      // the store could not be written
};

struct Request {
    QString key;
    QString folder;
};

struct Result {
    Outcome outcome = Outcome::NothingToDo;
    QString folder;
    QString detail; // German, for standard error; empty when written
};

// Argument 1 is the key, arguments 2..n are the folder, joined with one
// blank each (the folder may arrive whole or split at its blanks).
// `arguments` excludes the program name.
Request parseArguments(const QStringList& arguments);

bool isAcceptedKey(const QString& key);

// Parses, checks the key and writes the folder into the machine-wide
// settings of Quillfen/Velmora.
Result record(const QStringList& arguments);

// The text of the information box when writing failed.
QString noPermissionText();

// One German line (or two) for standard error; empty for Written and NothingToDo.
QString consoleReport(const Result& result);

int exitCode(Outcome outcome);

} // namespace datalocator
