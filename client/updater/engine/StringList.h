#pragma once
// TStringList<T>: strings, each with an object of type T that the list owns.
// In sorted mode the strings are kept in order (without regard to case unless
// the list is case-sensitive) and looked up by binary search; Duplicates
// decides what adding a string that is already present does.

#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

enum class TDuplicates { dupAccept, dupIgnore };

template <typename T>
class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    virtual ~TStringList() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    const QString& Strings(int AIndex) const { return FItems.at(AIndex).first; }

    // Adds a string with its object and returns its index. A sorted list with
    // dupIgnore keeps the entry already present, frees AData and returns -1.
    int AddData(const QString& AString, std::unique_ptr<T> AData)
    {
        if (!FSorted) {
            FItems.emplace_back(AString, std::move(AData));
            return Count() - 1;
        }
        const int at = LowerBound(AString);
        if (FDuplicates == TDuplicates::dupIgnore && at < Count() && Equal(FItems[at].first, AString))
            return -1;
        const int pos = UpperBound(AString);
        FItems.emplace(FItems.begin() + pos, AString, std::move(AData));
        return pos;
    }
    int Add(const QString& AString) { return AddData(AString, nullptr); }

    T* GetData(int AIndex) const { return FItems.at(AIndex).second.get(); }
    T* Data(int AIndex) const { return GetData(AIndex); }
    void SetData(int AIndex, std::unique_ptr<T> AValue) { FItems.at(AIndex).second = std::move(AValue); }
    // Takes the object out of the list without freeing it.
    std::unique_ptr<T> ExtractData(int AIndex) { return std::move(FItems.at(AIndex).second); }

    // First index whose object is AData itself, or -1.
    int IndexOfData(const T* AData) const
    {
        for (int i = 0; i < Count(); ++i)
            if (FItems[i].second.get() == AData)
                return i;
        return -1;
    }

    // First index of the string, or -1.
    int IndexOf(const QString& AString) const
    {
        if (FSorted) {
            const int at = LowerBound(AString);
            return at < Count() && Equal(FItems[at].first, AString) ? at : -1;
        }
        for (int i = 0; i < Count(); ++i)
            if (Equal(FItems[i].first, AString))
                return i;
        return -1;
    }

    void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
    void Clear() { FItems.clear(); }

    bool Sorted() const { return FSorted; }
    // Switching to sorted mode sorts the list; entries with equal strings keep
    // their order.
    void SetSorted(bool AValue)
    {
        if (AValue && !FSorted)
            std::stable_sort(FItems.begin(), FItems.end(),
                             [this](const Item& a, const Item& b) { return Before(a.first, b.first); });
        FSorted = AValue;
    }
    bool CaseSensitive() const { return FCaseSensitive; }
    // Only while the list is empty: the order depends on it.
    void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }

    static bool Less(const QString& A, const QString& B) { return CompareText(A, B) < 0; }
    static bool Same(const QString& A, const QString& B) { return A.size() == B.size() && CompareText(A, B) == 0; }

    // Case-insensitive order of the keys; plain ASCII, the common case of
    // file names, is folded inline.
    static int CompareText(const QString& A, const QString& B)
    {
        const qsizetype n = std::min(A.size(), B.size());
        const QChar* a = A.constData();
        const QChar* b = B.constData();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t x = a[i].unicode(), y = b[i].unicode();
            if (x == y)
                continue;
            x = x < 128 ? (x >= 'A' && x <= 'Z' ? x + 32 : x) : QChar::toCaseFolded(x);
            y = y < 128 ? (y >= 'A' && y <= 'Z' ? y + 32 : y) : QChar::toCaseFolded(y);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
    }

private:
    using Item = std::pair<QString, std::unique_ptr<T>>;

    bool Before(const QString& A, const QString& B) const { return FCaseSensitive ? A < B : Less(A, B); }
    bool Equal(const QString& A, const QString& B) const { return FCaseSensitive ? A == B : Same(A, B); }

    int LowerBound(const QString& AString) const
    {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), AString,
                                   [this](const Item& a, const QString& s) { return Before(a.first, s); });
        return static_cast<int>(it - FItems.begin());
    }
    int UpperBound(const QString& AString) const
    {
        auto it = std::upper_bound(FItems.begin(), FItems.end(), AString,
                                   [this](const QString& s, const Item& a) { return Before(s, a.first); });
        return static_cast<int>(it - FItems.begin());
    }

    std::vector<Item> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupAccept;
};
