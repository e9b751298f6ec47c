#pragma once
#include "ui/card.h"

// How the business's data is handled, with the privacy and terms pages, the support mail and the licences.
class PrivacyCard : public ui::Card {
    Q_OBJECT
public:
    explicit PrivacyCard(QWidget *parent = nullptr);
};
