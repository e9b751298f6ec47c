#pragma once
// The cart side of the selling screen: the cart panel at the end of a wide window, the bottom bar and the
// cart sheet of a narrow one, and the checkout they start.
class PosScreen;

// Fills the screen's cart places and connects their pay buttons to the checkout.
void attachCart(PosScreen &screen);
// The checkout of the screen's cart; on a wide window the search box has the focus again after it.
void startCheckout(PosScreen &screen);
