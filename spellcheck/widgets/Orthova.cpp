/*
 * Provides a non-visual QObject child of a form that filters the form's events and starts up once,
 * on the form's first Show or a direct Loaded call. At start-up it places a TSpellCheckInfo
 * overlay near the form's top right corner and links it back through callbacks guarded by
 * QPointer. It then matches the names in VisualComponents against the form's named descendants and
 * starts one TSpellControllThread. FControls and FNamedIDsControls share their keys, the control's
 * position in Components(owner), which ComponentAt turns back into the control. ParseCommaText and
 * ToCommaText convert between that comma text and a list of names.
 */
#include "spellcheck/widgets/Orthova.h"

#include "spellcheck/widgets/SpellCheckInfo.h"
#include "spellcheck/widgets/SpellControllThread.h"
#include "spellcheck/core/OrthovaErrors.h"

#include <QEvent>
#include <QWidget>

namespace orthova {

namespace {

// Pixels between the overlay and the form's right edge, and between the overlay and the form's
// top.
constexpr int kRightGap = 24;
constexpr int kTop = 5;

} // namespace

TOrthova::TOrthova(QWidget* AOwner) : QObject(AOwner)
{
    if (AOwner)
        AOwner->installEventFilter(this);
}

TOrthova::~TOrthova()
{
    // The thread stops by itself at its next look at the flag; it never
    // touches the form once the flag is down. QPointer tells whether it has
    // already ended and freed itself.
    if (FThread)
        FThread->SetEnabled(false);
    // The overlay would outlive us on a form that stays open, with a menu
    // that points back here: it goes too. Later, as we may be inside one of
    // its own handlers; until then it is hidden and cut off.
    if (Ffr_spell) {
        // Cleared callbacks keep the overlay from calling into this object while it waits for its
        // deferred delete.
        Ffr_spell->SetControlResolver({});
        Ffr_spell->SetSuggestionRequester({});
        Ffr_spell->hide();
        Ffr_spell->deleteLater();
    }
}

TSpellCheckInfo* TOrthova::Frame() const
{
    return Ffr_spell.data();
}

TSpellControllThread* TOrthova::CheckingThread() const
{
    return FThread.data();
}

QWidget* TOrthova::OwnerForm() const
{
    return qobject_cast<QWidget*>(parent());
}

bool TOrthova::eventFilter(QObject* watched, QEvent* event)
{
    // Only the owner's Show counts, and only until start-up has run; Loaded checks FLoaded again
    // for hosts that call it directly.
    if (watched == parent() && event->type() == QEvent::Show && !FLoaded)
        CatchAtEdge([&] { Loaded(); });
    return QObject::eventFilter(watched, event);
}

void TOrthova::Loaded()
{
    if (FLoaded)
        return;
    // The flag is set before any early return, so a disabled component, or one without an owner
    // form, never retries on later shows.
    FLoaded = true;
    QWidget* owner = OwnerForm();
    if (!owner || !FEnabled || Ffr_spell)
        return;

    Ffr_spell = new TSpellCheckInfo(owner);
    // For an 800-pixel-wide form the overlay's left edge lands at 776 minus the overlay's width.
    Ffr_spell->move(owner->width() - Ffr_spell->width() - kRightGap, kTop);
    Ffr_spell->AnchorTopRight();
    Ffr_spell->show();
    // The QPointer capture makes both callbacks return null or do nothing once this component is
    // destroyed.
    Ffr_spell->SetControlResolver(
        [self = QPointer<TOrthova>(this)](int index) -> QObject* { return self ? self->ComponentAt(index) : nullptr; });
    Ffr_spell->SetSuggestionRequester([self = QPointer<TOrthova>(this)](const QString& word) {
        if (self && self->FThread)
            self->FThread->RequestSuggestions(word);
    });
    Ffr_spell->Repaint();

    const QStringList names = ParseCommaText(FOwnerVComp);
    if (names.isEmpty())
        return;
    // The key i is the control's position in this list. Names match without regard to case, and
    // two controls that share a name both get entries.
    const QList<QWidget*> components = Components(owner);
    for (int i = 0; i < components.size(); ++i) {
        const QString name = components[i]->objectName();
        if (names.contains(name, Qt::CaseInsensitive)) {
            FNamedIDsControls.insert(i, name);
            FControls.insert(i, components[i]);
        }
    }

    // Reached whenever VisualComponents parses to at least one name, even when no control matched.
    auto* thread = new TSpellControllThread();
    thread->ApplyCheker(this);
    // The finished thread deletes itself, and FThread, a QPointer, then reads null.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    FThread = thread;
    thread->start(QThread::NormalPriority);
}

QObject* TOrthova::ComponentAt(int index) const
{
    return FControls.value(index).data();
}

QList<QWidget*> TOrthova::Components(const QWidget* form)
{
    QList<QWidget*> result;
    if (!form)
        return result;
    // findChildren searches all descendants; unnamed widgets and the overlay are skipped.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || qobject_cast<TSpellCheckInfo*>(w))
            continue;
        bool inOverlay = false;
        // Any widget with an overlay among its ancestors below the form is left out as well.
        for (QObject* p = w->parent(); p && p != form; p = p->parent())
            inOverlay = inOverlay || qobject_cast<TSpellCheckInfo*>(p);
        if (!inOverlay)
            result.append(w);
    }
    return result;
}

QStringList TOrthova::ParseCommaText(const QString& text)
{
    QStringList names;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Every code unit up to and including the space counts as blank, so control characters also
    // separate names.
    auto isBlank = [](QChar c) { return c.unicode() <= ' '; };
    while (i < n) {
        while (i < n && (isBlank(text[i]) || text[i] == u','))
            ++i;
        if (i >= n)
            break;
        QString name;
        // In a quoted name a doubled quote gives one quote, and a missing closing quote takes the
        // rest of the text. For example, "a ""b"" c",d yields a "b" c and d.
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        name += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += text[i++];
            }
        } else {
            while (i < n && !isBlank(text[i]) && text[i] != u',')
                name += text[i++];
        }
        // Empty names are dropped, so "" or a run of commas adds nothing.
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString TOrthova::ToCommaText(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names) {
        // A name stays bare only if it is non-empty and has no blank, comma or quote. Otherwise it
        // is quoted with quotes doubled, so my field becomes "my field". An empty name becomes "",
        // which ParseCommaText drops again.
        bool plain = !name.isEmpty();
        for (QChar c : name)
            plain = plain && c.unicode() > ' ' && c != u',' && c != u'"';
        quoted << (plain ? name : '"' + QString(name).replace("\"", "\"\"") + '"');
    }
    return quoted.join(u',');
}

} // namespace orthova
