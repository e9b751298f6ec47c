#pragma once
// Every item model of the program is checked by Qt's model tester while the tests use it: rows, indexes,
// parents and the signals around each change. A broken rule ends the test program with the tester's
// message.
class QAbstractItemModel;

namespace testing_support {

// Checks every model of the program made from now on with a parent (a screen's or a list's model); Qt's
// own models are theirs to test.
void checkEveryModel();
// Checks one model, for one made without a parent.
void checkModel(QAbstractItemModel *model);

} // namespace testing_support
