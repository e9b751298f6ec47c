#pragma once
#include <QString>
#include <optional>

// What an operator's action answers: none when it succeeded, else the Arabic text to show.
using ActionResult = std::optional<QString>;
