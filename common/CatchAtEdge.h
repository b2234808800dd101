#pragma once
// Qt cannot carry an exception out of a slot or an event handler: the program
// would abort. Their bodies run through CatchAtEdge, which logs what escapes
// and shows it in the error box (the silent EAbort neither), so the window
// stays usable. Call it on the user-interface thread.
#include <functional>

void CatchAtEdge(const std::function<void()>& ABody) noexcept;
