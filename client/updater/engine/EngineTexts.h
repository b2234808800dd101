#pragma once
// What the update engines show and report: the progress window's texts and
// the messages of their errors, for both engines in one place.

#include <QString>

namespace EngineTexts {
inline const QString Caption = QStringLiteral("Обновление файлов программы");
inline const QString Status = QStringLiteral("Процесс обновления..");
inline const QString Copying = QStringLiteral("Копируется файл: ");
inline const QString Deleting = QStringLiteral("Удаляется файл: ");
inline const QString NotReachable = QStringLiteral("Указанный путь: %1 не доступен. ");
inline const QString NoFiles = QStringLiteral("Папка: %1 не содержит необходимых файлов.");
inline const QString CannotUpdate = QStringLiteral("Не удалось обновить файл: ");
inline const QString CannotCopy = QStringLiteral("Не удалось скопировать файл: ");
inline const QString ChecksumMismatch = QStringLiteral("Контрольная сумма файла %1 не совпадает (%2, ожидалась %3)");
} // namespace EngineTexts
