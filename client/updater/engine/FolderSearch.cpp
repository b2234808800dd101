/*
 * Matches names against wildcard patterns and walks one folder through opendir and readdir,
 * handing each matching entry to a callback. SearchFolder filters by name with MatchesMask before
 * calling fstatat, so only matching entries cost a stat; Fold brings both sides to one case so the
 * match ignores case.
 */
#include "client/updater/engine/FolderSearch.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

inline char32_t Fold(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII folds by arithmetic; other characters go through Qt's case folding of the single
    // UTF-16 unit.
    if (u < 128)
        return (u >= 'A' && u <= 'Z') ? u + 32 : u;
    return QChar::toCaseFolded(char32_t(u));
}

} // namespace

bool MatchesMask(QStringView AName, QStringView APattern)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < AName.size()) {
        if (p < APattern.size()) {
            const QChar pc = APattern[p];
            // Remembers where the star stands and where in the name it began, for backtracking.
            if (pc == QLatin1Char('*')) {
                starP = p++;
                starN = n;
                continue;
            }
            if (pc == QLatin1Char('?') || Fold(pc) == Fold(AName[n])) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP < 0)
            return false;
        // On a mismatch the last star takes one more character and matching restarts after it: for
        // "a*c" on "abc", 'c' fails against 'b', the star takes 'b', then 'c' matches.
        p = starP + 1;
        n = ++starN;
    }
    // Trailing stars match an empty rest, so "*" matches an empty name.
    while (p < APattern.size() && APattern[p] == QLatin1Char('*'))
        ++p;
    return p == APattern.size();
}

void SearchFolder(const QString& AFolder, const QString& APattern, const std::function<void(const TSearchRec&)>& AFound)
{
    if (APattern.isEmpty())
        throw EOSError(QStringLiteral("Invalid search pattern in folder \"%1\"").arg(AFolder), EINVAL);
    DIR* dir = ::opendir(QFile::encodeName(AFolder).constData());
    // A folder that cannot be opened yields no entries and no error.
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    try {
        while (dirent* e = ::readdir(dir)) {
            const char* raw = e->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            TSearchRec r;
            r.Name = QFile::decodeName(raw);
            if (!MatchesMask(r.Name, APattern))
                continue;
            struct stat st;
            // Flag 0 follows links, so a link to a folder is reported as a folder.
            if (::fstatat(fd, raw, &st, 0) != 0)
                continue; // vanished, or a dangling link
            r.IsFolder = S_ISDIR(st.st_mode);
            r.Size = r.IsFolder ? 0 : static_cast<int64_t>(st.st_size);
            r.MTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            AFound(r);
        }
    } catch (...) {
        ::closedir(dir);
        // Closes the folder if AFound throws, then passes the exception on.
        throw;
    }
    ::closedir(dir);
}
