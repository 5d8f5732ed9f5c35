#include "data/collation.h"

#include <QChar>

#include <array>
#include <cstring>
#include <sqlite3.h>

namespace velmora {

namespace {

// The primary form of one character: up to two folded characters (0 = none).
struct Folded {
    char32_t first;
    char32_t second;
};

constexpr char32_t kTableEnd = 0x250; // Latin-1 Supplement and Latin Extended-A/B

// Built once: lower case without accents for the Latin letters, with the
// German and Latin ligatures spelt out.
const std::array<Folded, kTableEnd>& latinTable()
{
    static const std::array<Folded, kTableEnd> table = [] {
        std::array<Folded, kTableEnd> t{};
        for (char32_t c = 0; c < kTableEnd; ++c) {
            char32_t base = c;
            const QChar ch(static_cast<char16_t>(c));
            if (ch.decompositionTag() == QChar::Canonical) {
                const QString d = ch.decomposition();
                if (!d.isEmpty())
                    base = d.at(0).unicode();
            }
            base = QChar::toCaseFolded(base);
            t[c] = {base, 0};
        }
        t[0xDF] = {U's', U's'};                              // ß
        t[0xC6] = t[0xE6] = {U'a', U'e'};                    // Æ æ
        t[0x152] = t[0x153] = {U'o', U'e'};                  // Œ œ
        t[0xD8] = t[0xF8] = {U'o', 0};                       // Ø ø
        t[0x141] = t[0x142] = {U'l', 0};                     // Ł ł
        t[0xD0] = t[0xF0] = t[0x110] = t[0x111] = {U'd', 0}; // Ð ð Đ đ
        return t;
    }();
    return table;
}

// Reads one code point of UTF-8; a broken sequence reads as its first byte.
inline char32_t decode(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int extra = 0;
    char32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        return b;
    }
    if (end - p < extra)
        return b;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return b;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return cp;
}

// Walks a text as its sequence of primary characters.
class PrimaryReader {
public:
    PrimaryReader(const char* text, int length)
        : m_p(reinterpret_cast<const unsigned char*>(text)), m_end(m_p + (length > 0 ? length : 0))
    {
    }

    // 0 at the end of the text.
    char32_t next()
    {
        if (m_pending) {
            const char32_t c = m_pending;
            m_pending = 0;
            return c;
        }
        if (m_p >= m_end)
            return 0;
        const char32_t c = decode(m_p, m_end);
        if (c < 0x80)
            return (c >= U'A' && c <= U'Z') ? c + 32 : (c == 0 ? 1 : c);
        if (c < kTableEnd) {
            const Folded f = latinTable()[c];
            m_pending = f.second;
            return f.first;
        }
        if (c == 0x1E9E) { // capital ß
            m_pending = U's';
            return U's';
        }
        return QChar::toCaseFolded(c);
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
    char32_t m_pending = 0;
};

// Compares code point by code point, letter case folded when asked.
int compareCodePoints(const char* a, int aLength, const char* b, int bLength, bool foldCase)
{
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    const unsigned char* ea = pa + aLength;
    const unsigned char* eb = pb + bLength;
    while (pa < ea && pb < eb) {
        char32_t ca = decode(pa, ea);
        char32_t cb = decode(pb, eb);
        if (foldCase) {
            ca = QChar::toLower(ca);
            cb = QChar::toLower(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (pa < ea)
        return 1;
    return pb < eb ? -1 : 0;
}

int sqliteCompare(void*, int aLength, const void* a, int bLength, const void* b)
{
    return germanCompare(static_cast<const char*>(a), aLength, static_cast<const char*>(b), bLength);
}

} // namespace

const char* germanCollationName()
{
    return "german";
}

int germanCompare(const char* a, int aLength, const char* b, int bLength)
{
    // The same text is equal in every respect; sorting a list by a column
    // compares many such pairs (the tasks of one project share its name).
    if (aLength == bLength && std::memcmp(a, b, static_cast<std::size_t>(aLength)) == 0)
        return 0;
    PrimaryReader ra(a, aLength);
    PrimaryReader rb(b, bLength);
    for (;;) {
        const char32_t ca = ra.next();
        const char32_t cb = rb.next();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            break;
    }
    // Equal as a German reader sees them: plain before accented, then
    // lower case before upper case, so the order never depends on chance.
    if (const int accents = compareCodePoints(a, aLength, b, bLength, true))
        return accents;
    return -compareCodePoints(a, aLength, b, bLength, false);
}

int germanCompare(const QString& a, const QString& b)
{
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return germanCompare(ua.constData(), static_cast<int>(ua.size()), ub.constData(), static_cast<int>(ub.size()));
}

bool registerGermanCollation(sqlite3* handle)
{
    latinTable(); // built before the first statement needs it
    return handle && sqlite3_create_collation_v2(handle, germanCollationName(), SQLITE_UTF8, nullptr, sqliteCompare,
                                                 nullptr) == SQLITE_OK;
}

} // namespace velmora
