// The spell-checking component: a non-visual object owned by a form. When
// the form has loaded (its first show, or the host calling Loaded), it puts
// the overlay in the form's top right corner and starts one checking thread
// for the controls named in VisualComponents.
#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace orthova {

class TSpellCheckInfo;
class TSpellControllThread;

class TOrthova : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString VisualComponents READ VisualComponents WRITE SetVisualComponents)
public:
    explicit TOrthova(QWidget* AOwner);
    ~TOrthova() override;

    // Start-up; runs once. Called on the owner's first show, or by a host.
    void Loaded();

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    QString VisualComponents() const { return FOwnerVComp; }
    void SetVisualComponents(const QString& value) { FOwnerVComp = value; }
    TSpellCheckInfo* Frame() const;
    const QMap<int, QString>& NamedIDs() const { return FNamedIDsControls; }
    QWidget* OwnerForm() const;
    // The running checking thread; null before start-up and once it ended.
    TSpellControllThread* CheckingThread() const;

    // The owner's component at a position of NamedIDs; null when that
    // control has gone.
    QObject* ComponentAt(int index) const;

    // The owner's component list: its named descendant widgets, in order.
    static QList<QWidget*> Components(const QWidget* form);
    // Comma text: names separated by commas or blanks, "quoted names" may
    // hold blanks.
    static QStringList ParseCommaText(const QString& text);
    static QString ToCommaText(const QStringList& names);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TSpellControllThread> FThread;
    bool FEnabled = true;
    QString FOwnerVComp;
    QPointer<TSpellCheckInfo> Ffr_spell;
    QMap<int, QString> FNamedIDsControls;
    QMap<int, QPointer<QObject>> FControls;
    bool FLoaded = false;
};

} // namespace orthova
