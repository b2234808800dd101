#pragma once
// Class-level shortcuts over the standard message dialog: message box,
// questions, confirmation, information, warning, error. Each has a variant
// that formats the message with FormatArgs first.

#include "common/Dialogs.h"

#include <QString>
#include <QVariantList>

class QMessageBox;

class TDlg {
public:
    // Empty buttons: Yes and No for a confirmation, OK for any other type.
    static int MsgBox(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons);
    static int MsgBox(const QString& msg, const QVariantList& args, TMsgDlgType dlgType, TMsgDlgButtons buttons);
    static int YesNoCancel(const QString& msg);
    static int YesNoCancel(const QString& msg, const QVariantList& args);
    // True for OK or Yes, false for No; Cancel raises the silent abort.
    static bool Confirm(const QString& msg, bool cancelBtn = false);
    static bool Confirm(const QString& msg, const QVariantList& args, bool cancelBtn = false);
    // With abortMode the silent abort follows the dialog.
    static void Info(const QString& msg, bool abortMode = false);
    static void Info(const QString& msg, const QVariantList& args, bool abortMode = false);
    static void Warn(const QString& msg, bool abortMode = false);
    static void Warn(const QString& msg, const QVariantList& args, bool abortMode = false);
    static void Error(const QString& msg, bool abortMode = false);
    static void Error(const QString& msg, const QVariantList& args, bool abortMode = false);

    // The system message box: MB_* style flags, IDOK/IDCANCEL/IDYES/IDNO.
    static int MessageBox(const QString& text, unsigned flags);

    // Builds the standard dialog without showing it (tests and screenshots).
    static QMessageBox* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons);
};
