#pragma once
#include "ui/card.h"

class AppServices;

// The business account, the operator and the branch this device works for, with the branch change.
class AccountCard : public ui::Card {
    Q_OBJECT
public:
    explicit AccountCard(AppServices &services, QWidget *parent = nullptr);
    // Builds the content again from the services' current state.
    void rebuild();

private:
    QCoro::Task<> _changeBranch();

    AppServices &_services;
};
