#pragma once

#include <QString>

struct sqlite3;

namespace velmora {

// German order for texts as a user expects it in a telephone book or a
// dictionary: letter case is ignored, "ä", "ö", "ü" sort with "a", "o", "u",
// "ß" as "ss", and other accented Latin letters with their base letter.
// Texts that differ only in these respects are ordered plain before accented
// and then by their characters, so the order is always the same.
//
// The order lives on the connection, never in the tables: a statement asks
// for it with "collate <germanCollationName()>", and the file stays readable
// by any SQLite tool.
const char* germanCollationName();

// Compares two UTF-8 texts in that order: negative, zero or positive.
int germanCompare(const char* a, int aLength, const char* b, int bLength);
int germanCompare(const QString& a, const QString& b);

// Makes the order available to the statements of a connection; false when
// the engine refused it.
bool registerGermanCollation(sqlite3* handle);

} // namespace velmora
