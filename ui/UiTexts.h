#pragma once
// The Russian captions and texts of the windows of this folder, in one place.
// The button rows of the message dialogs keep theirs beside their modal
// results (MsgDlg.cpp, Dlg.cpp).

#include <QString>

namespace UiText {
// Status window
inline const QString StatusCaption = QStringLiteral("Статус");
inline const QString StatusRunning = QStringLiteral("Выполнение...");
inline const QString StatusHide = QStringLiteral("Скрыть");
inline const QString StatusCancel = QStringLiteral("Отмена");
// Start-up progress window
inline const QString ProgCaption = QStringLiteral("Подготовка к запуску ТАВ2");
inline const QString ProgStatus = QStringLiteral("Очищение кешированных данных...");
// Message dialog
inline const QString EmptyError = QStringLiteral("Ошибка");
inline const QString ShowInfo = QStringLiteral(">>");
inline const QString HideInfo = QStringLiteral("<<");
inline const QString DetailsOk = QStringLiteral("OK");
// Error list dialog
inline const QString ErrorsTitle = QStringLiteral("Ошибки при выполнении операции.");
inline const QString ErrorsIgnoreQuestion = QStringLiteral(" Игнорировать?");
inline const QString ErrorsTabError = QStringLiteral("Ошибка");
inline const QString ErrorsTabDetails = QStringLiteral("Подробно");
inline const QString ErrorsTabResponse = QStringLiteral("Ответ сервера");
inline const QString ErrorsCollapsed = QStringLiteral("<<");
inline const QString ErrorsExpanded = QStringLiteral(">>");
inline const QString ErrorsYes = QStringLiteral("Да");
inline const QString ErrorsYesToAll = QStringLiteral("Да для всех");
inline const QString ErrorsNo = QStringLiteral("Нет");
inline const QString ErrorsOk = QStringLiteral("OK");
inline const QString ErrorsCopy = QStringLiteral("Копировать в буфер обмена");
} // namespace UiText
