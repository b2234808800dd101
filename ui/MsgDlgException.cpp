// The error dialog for an exception: automation errors carry their message
// as XML, application errors their details.
#include "common/ENError.h"
#include "platform/Exceptions.h"
#include "common/TextUtils.h"
#include "common/XmlElement.h"
#include "ui/MsgDlg.h"
#include "ui/UiHelpers.h"

void TMsgDlg::ExceptionTexts(const std::exception& e, QString& msg, QString& info)
{
    msg = ExceptionMessage(e);
    info.clear();
    if (dynamic_cast<const EOleSysError*>(&e)) {
        try {
            const TXmlNode root = LoadXMLElement(msg, false);
            if (!root.IsNull()) {
                msg = GetTagCDataText(root, QStringLiteral("MESSAGE"));
                info = GetTagCDataText(root, QStringLiteral("ALTERMSG"));
            }
        } catch (const std::exception&) {
            // Not XML: the text stays as it is.
        }
    }
    if (const auto* error = dynamic_cast<const ENError*>(&e)) {
        msg = error->Msg();
        info = error->Info();
    }
    msg = NormalizeLineBreaks(msg);
    info = NormalizeLineBreaks(info);
}

void TMsgDlg::ShowException(QObject* sender, const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    QString msg;
    QString info;
    ExceptionTexts(e, msg, info);
    ShowDlg(TMsgDlgType::mtError, sender, msg, info, 0);
}
