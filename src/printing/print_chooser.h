#pragma once
#include <QCoroTask>
#include <functional>

class QPrinter;

// Lets the operator choose an installed printer and its options for a page, on the printer given; true
// when they chose to print. The interface supplies it, so that printing opens no window of its own.
using PrintChooser = std::function<QCoro::Task<bool>(QPrinter &printer)>;
