#pragma once
#include "ui/card.h"

#include <QCoroTask>

class AppServices;

// Locking the till, signing out, and deleting the business account (the owner) or asking support to.
class SecurityCard : public ui::Card {
    Q_OBJECT
public:
    explicit SecurityCard(AppServices &services, QWidget *parent = nullptr);
    void rebuild();

private:
    QCoro::Task<> _logout();
    QCoro::Task<> _deleteAccount();
    void _requestDeletion();

    AppServices &_services;
};
