// The translucent overlay in the form's corner: a check mark when the texts
// are correct, a red cross and a drop-down menu of misspelt words with their
// suggestions otherwise. Dragging a picture moves it around the form.
#pragma once

#include "spellcheck/widgets/SpellControllThread.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <functional>

class QAction;
class QMenu;
class QStyle;
class QTimer;
class QToolButton;

namespace orthova {

struct TObjRecord {
    TObjRecord() = default;
    TObjRecord(int AIndex, const QString& ACorrect, const QString& AMistake)
        : index(AIndex), Correct(ACorrect), Mistake(AMistake)
    {
    }
    qint32 index = -1;
    QString Correct;
    QString Mistake;
};

class TSpellCheckInfo : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 41;
    static constexpr int kHeight = 25;
    static constexpr int kAlpha = 200;

    explicit TSpellCheckInfo(QWidget* AOwner);
    ~TSpellCheckInfo() override;

    void ChangeSpell(bool aError);
    // Lists every misspelt word. The words' submenus are made when the menu
    // opens, and a submenu gets its suggestions when it opens; one whose
    // suggestions are still to come shows a placeholder until
    // SuggestionsReady brings them.
    void InplaceList(QObject* Sender, const TTrackerMap& aWList);
    void SuggestionsReady(const QString& word, const QStringList& suggestions);
    // Called when a word's submenu opens before its suggestions came.
    void SetSuggestionRequester(std::function<void(const QString&)> requester) { FRequester = std::move(requester); }
    // Recaptures the background; nothing else.
    void Repaint();
    void CopyParentCanvas();
    // target = a*source + (1-a)*target over `area`, a = alpha/255, ties to even.
    static void BlendBitmap(QImage& source, QImage& target, int alpha, QSize area);
    void ReplaceText(QObject* Sender);

    // Keeps the distance to the parent's right edge when the parent resizes.
    void AnchorTopRight();
    // Finds a tracked control by its position (set by the component).
    void SetControlResolver(std::function<QObject*(int)> resolver) { FResolver = std::move(resolver); }
    // Opens the menu with its right edge at a screen point.
    void PopupMenuAt(const QPoint& globalPos);

    QToolButton* ResolveListShower() const { return FResolveListShower; }
    QToolButton* SpellOk() const { return FSpellOk; }
    QToolButton* SpellNOk() const { return FSpellNOk; }
    QMenu* Menu() const { return FMenu; }
    QTimer* RenderTimer() const { return FRenderTimer; }
    const QImage& ParentBmp() const { return FParentBmp; }
    const QHash<QAction*, TObjRecord>& ReplaceList() const { return FReplaceList; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The body of eventFilter: true when the event is taken.
    bool FilterEvent(QObject* watched, QEvent* event);
    void ResolveListShowerClick();
    void DragDropBtnMouseDown(QToolButton* button, const QPoint& globalPos);
    void DragDropBtnMouseUp(QToolButton* button);
    void RenderTimerTimer();
    void MakeSubmenus();
    void WordMenuAboutToShow(QAction* item);
    void FillWordMenu(QAction* item);

    struct TWordItem {
        int index;
        QString mistake;
        QStringList suggestions;
        bool known = false;    // the suggestions have come
        QMenu* menu = nullptr; // made when the menu opens
        bool filled = false;   // the suggestions are in it
    };

    QToolButton* FResolveListShower;
    QToolButton* FSpellOk;
    QToolButton* FSpellNOk;
    QStyle* FMenuStyle;
    QMenu* FMenu;
    QTimer* FRenderTimer;
    QHash<QAction*, TObjRecord> FReplaceList;
    QHash<QAction*, TWordItem> FWordItems;    // the menu's word items
    QMultiHash<QString, QAction*> FWordMenus; // word -> its items (one per control)
    std::function<void(const QString&)> FRequester;
    QImage FParentBmp;
    QImage FSelfBmp;
    std::function<QObject*(int)> FResolver;
    int FRightMargin = -1;
    bool FDragging = false;
    QPoint FDragStart;
    QPoint FDragOrigin;
};

} // namespace orthova
