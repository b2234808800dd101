#pragma once
// The error list dialog: the errors a server operation reported, with
// details and (for developers) the raw response, asking whether to ignore
// them and run the operation again.

#include <QDialog>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <cstdint>

class ENError;
class QAction;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class TReadOnlyMemo;

struct TNodeData {
    QString Msg;
    int32_t Flags = 0; // bit 0: the error may be ignored
};

// Multi-line rows: each row as high as its wrapped text (or its icon).
class TErrorListDelegate : public QStyledItemDelegate {
public:
    explicit TErrorListDelegate(QTreeView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    int RowHeight(const QModelIndex& index) const;

private:
    QTreeView* FView;
};

// Rows measure their wrapped text afresh when the width changes.
class TErrorListView : public QTreeView {
public:
    explicit TErrorListView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TNErrorDlg : public QDialog {
public:
    explicit TNErrorDlg(QWidget* owner = nullptr);

    void Init(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
              bool canIgnoreAll);

    // For an application error: ignore-all when it carries ignore parameters.
    static int ShowDlg(const ENError& e, bool canIgnore);
    // The plain values a server error hands over (response XML, message,
    // additional information, ignorable, has ignore parameters).
    static int ShowDlg(const QString& responseData, const QString& message, const QString& exInfo, bool canIgnore,
                       bool canIgnoreAll);

    int EntryCount() const;
    TNodeData Entry(int index) const;
    // The tab of "Ошибка" shows: the dialog is expanded.
    bool Expanded() const;
    void ToggleDetails();
    void Collapse();
    void Expand();
    void CopyInfo();
    // Shrinks the dialog to its rows (never grows it).
    void FitHeight();
    int RememberedHeight(bool expanded) const { return FDetails_H[expanded ? 1 : 0]; }

    QWidget* panTitle;
    QLabel* imgIcon;
    QLabel* panTitleMsg;
    QTabWidget* pgsData;
    QWidget* tabError;
    QWidget* tabDetails;
    QWidget* tabResponse;
    TErrorListView* trvData;
    TReadOnlyMemo* edtAltMsg;
    TReadOnlyMemo* edtResponse;
    QWidget* panButons;
    QPushButton* btnDetails;
    QPushButton* btnYes;
    QPushButton* btnYesToAll;
    QPushButton* btnCancel;
    QAction* actCopyInfo;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddEntry(const QString& msg, int32_t flags);
    void SwitchHeights(bool expanded);

    bool FCanIgnore = false;
    int FDetails_H[2] = {0, 0};
    QString FExInfo;
    QStandardItemModel* FModel;
    TErrorListDelegate* FDelegate;
};
