/*
 * Shows modal message boxes on a QMessageBox built from a bit set of standard buttons, and turns
 * the clicked button back into a modal-result number. CreateMessageDialog adds the buttons in
 * table order, tags each one with its result as a dynamic property, and picks the default and
 * escape buttons. Run executes the box, deletes it, and reads that property back. MsgBox joins the
 * two steps. The other methods fix the type and buttons, format through FormatArgs first, or call
 * Abort after the dialog or on Cancel, and MessageBox translates MB_* flags in and ID* codes out.
 */
#include "ui/Dlg.h"
#include "platform/Exceptions.h"
#include "common/UserInterface.h"
#include "ui/FormatArgs.h"
#include "ui/UiHelpers.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {
// Dynamic property name under which each added button carries its modal result; Run reads the
// answer back through it instead of comparing button pointers.
const char* const kModalResult = "ModalResult";

// One row per standard button: its set bit, shown caption, the result Run returns for it, and the
// Qt role that decides its place in the box.
struct TStdButton {
    TMsgDlgBtn Bit;
    const char16_t* Caption;
    int ModalResult;
    QMessageBox::ButtonRole Role;
};

// The standard dialog's own captions, as a Russian system shows them.
const TStdButton kStdButtons[] = {
    {mbYes, u"Да", mrYes, QMessageBox::YesRole},
    {mbNo, u"Нет", mrNo, QMessageBox::NoRole},
    {mbOK, u"ОК", mrOk, QMessageBox::AcceptRole},
    {mbCancel, u"Отмена", mrCancel, QMessageBox::RejectRole},
    {mbAbort, u"Прервать", mrAbort, QMessageBox::RejectRole},
    {mbRetry, u"Повтор", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, u"Пропустить", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, u"Все", mrAll, QMessageBox::AcceptRole},
    {mbNoToAll, u"Нет для всех", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, u"Да для всех", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, u"Справка", mrNone, QMessageBox::HelpRole},
    {mbClose, u"Закрыть", mrClose, QMessageBox::RejectRole},
};

// Custom and any unlisted type get no icon.
QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// The box is owned here and deleted on every return, including when exec throws. The answer comes
// only from the property, so the Help button (mrNone) answers mrNone.
int Run(QMessageBox* box)
{
    std::unique_ptr<QMessageBox> owner(box);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked) {
        // Closed without a button: the escape button's answer, else Cancel.
        clicked = box->escapeButton();
        // With no button clicked and no escape button set, the answer is mrCancel.
        return clicked ? clicked->property(kModalResult).toInt() : int(mrCancel);
    }
    return clicked->property(kModalResult).toInt();
}

// Silent abort after the dialog has closed, only when the caller asked for it.
void AbortIf(bool abortMode)
{
    if (abortMode)
        Abort();
}
} // namespace

// Returns a new box that the caller owns; nothing is shown yet.
QMessageBox* TDlg::CreateMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    // Zero means no buttons were requested: mtConfirmation gets Yes and No, every other type gets
    // OK.
    if (buttons == 0)
        buttons = dlgType == TMsgDlgType::mtConfirmation ? (mbYes | mbNo) : TMsgDlgButtons(mbOK);
    auto* box = new QMessageBox(IconOf(dlgType), ApplicationTitle(), msg);
    box->setFont(UiFont());
    QPushButton* defaultButton = nullptr;
    QPushButton* byBit[12] = {};
    // Loops over all 12 table rows. byBit is indexed by table position, not by bit value, so
    // positions 0 to 3 are Yes, No, OK and Cancel below.
    for (int bit = 0; bit < 12; ++bit) {
        const TStdButton& kind = kStdButtons[bit];
        if (!(buttons & kind.Bit))
            continue;
        QPushButton* b = box->addButton(QString::fromUtf16(kind.Caption), kind.Role);
        b->setProperty(kModalResult, kind.ModalResult);
        byBit[bit] = b;
    }
    // Default: OK, else Yes, else the first; Escape: Cancel, else No, else OK.
    defaultButton = byBit[2] ? byBit[2] : byBit[0];
    for (int bit = 0; !defaultButton && bit < 12; ++bit)
        defaultButton = byBit[bit];
    box->setDefaultButton(defaultButton);
    // With only Yes, or only buttons past position 3, no escape button is set, and Run then
    // answers mrCancel when the box is closed.
    QPushButton* escape = byBit[3] ? byBit[3] : byBit[1] ? byBit[1] : byBit[2];
    if (escape)
        box->setEscapeButton(escape);
    return box;
}

int TDlg::MsgBox(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    return Run(CreateMessageDialog(msg, dlgType, buttons));
}

// Formats first, so a bad format throws before any dialog appears.
int TDlg::MsgBox(const QString& msg, const QVariantList& args, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    return MsgBox(FormatArgs(msg, args), dlgType, buttons);
}

int TDlg::YesNoCancel(const QString& msg)
{
    return MsgBox(msg, TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
}

int TDlg::YesNoCancel(const QString& msg, const QVariantList& args)
{
    return YesNoCancel(FormatArgs(msg, args));
}

// Cancel never returns; it aborts. Closing the box gives the escape answer: Cancel (abort) when
// cancelBtn is set, otherwise No (false).
bool TDlg::Confirm(const QString& msg, bool cancelBtn)
{
    TMsgDlgButtons buttons = mbYes | mbNo;
    if (cancelBtn)
        buttons |= mbCancel;
    const int result = MsgBox(msg, TMsgDlgType::mtConfirmation, buttons);
    if (result == mrCancel)
        Abort();
    // mrOk is also checked, though only Yes, No and Cancel are offered here.
    return result == mrOk || result == mrYes;
}

bool TDlg::Confirm(const QString& msg, const QVariantList& args, bool cancelBtn)
{
    return Confirm(FormatArgs(msg, args), cancelBtn);
}

void TDlg::Info(const QString& msg, bool abortMode)
{
    MsgBox(msg, TMsgDlgType::mtInformation, mbOK);
    AbortIf(abortMode);
}

void TDlg::Info(const QString& msg, const QVariantList& args, bool abortMode)
{
    Info(FormatArgs(msg, args), abortMode);
}

void TDlg::Warn(const QString& msg, bool abortMode)
{
    MsgBox(msg, TMsgDlgType::mtWarning, mbOK);
    AbortIf(abortMode);
}

void TDlg::Warn(const QString& msg, const QVariantList& args, bool abortMode)
{
    Warn(FormatArgs(msg, args), abortMode);
}

void TDlg::Error(const QString& msg, bool abortMode)
{
    MsgBox(msg, TMsgDlgType::mtError, mbOK);
    AbortIf(abortMode);
}

void TDlg::Error(const QString& msg, const QVariantList& args, bool abortMode)
{
    Error(FormatArgs(msg, args), abortMode);
}

// The low four flag bits choose the button set and the next four the icon. Unknown values fall
// back to OK alone and to mtCustom (no icon); for example, MB_YESNO|MB_ICONQUESTION gives a Yes/No
// confirmation.
int TDlg::MessageBox(const QString& text, unsigned flags)
{
    TMsgDlgType type = TMsgDlgType::mtCustom;
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        type = TMsgDlgType::mtError;
        break;
    case MB_ICONQUESTION:
        type = TMsgDlgType::mtConfirmation;
        break;
    case MB_ICONWARNING:
        type = TMsgDlgType::mtWarning;
        break;
    case MB_ICONINFORMATION:
        type = TMsgDlgType::mtInformation;
        break;
    default:
        break;
    }
    TMsgDlgButtons buttons = mbOK;
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        buttons = mbOK | mbCancel;
        break;
    case MB_YESNOCANCEL:
        buttons = mbYes | mbNo | mbCancel;
        break;
    case MB_YESNO:
        buttons = mbYes | mbNo;
        break;
    default:
        break;
    }
    // The system box answers with the same numbers as the modal results.
    const int result = MsgBox(text, type, buttons);
    // Every answer other than OK, Yes and No, including a close with no button, maps to IDCANCEL.
    switch (result) {
    case mrOk:
        return IDOK;
    case mrYes:
        return IDYES;
    case mrNo:
        return IDNO;
    default:
        return IDCANCEL;
    }
}
