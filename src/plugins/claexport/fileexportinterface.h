// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FILEEXPORTINTERFACE_H
#define FILEEXPORTINTERFACE_H

#include "account.h"
#include "costcenter.h"
#include "frequentuse.h"
#include "security.h"
#include "transaction.h"

#include <QList>
#include <QString>
#include <QtPlugin>

// What the host calls to save its records in the file format of another
// program: it hands the records over with the setters, then calls
// fileExport().
class FileExportInterface
{
public:
    virtual ~FileExportInterface() = default;

    // The path is a non-const reference, so an implementation may change the caller's string.
    virtual bool fileExport(QString &path) = 0;
    virtual QString format() const = 0;

    virtual void setDefaultCurrency(QString code) { m_defaultCurrency = code; }
    virtual void setAlternateCurrency(QString code) { m_alternateCurrency = code; }
    virtual void setSecurities(const QList<Security> &securities) { m_securities = securities; }
    virtual void setCostCenters(const QList<CostCenter> &costCenters) { m_costCenters = costCenters; }
    virtual void setFrequentUses(const QList<FrequentUse> &frequentUses) { m_frequentUses = frequentUses; }
    virtual void setAccounts(const QList<Account> &accounts) { m_accounts = accounts; }
    virtual void setTransactions(const QList<Transaction> &transactions) { m_transactions = transactions; }

protected:
    QList<Security> m_securities;
    QList<CostCenter> m_costCenters;
    QList<FrequentUse> m_frequentUses;
    QList<Account> m_accounts;
    QList<Transaction> m_transactions;
    QString m_defaultCurrency;
    QString m_alternateCurrency;
};

#define FileExportInterface_iid "com.tmervak.QKorvanel.FileExportInterface/1.0"
Q_DECLARE_INTERFACE(FileExportInterface, FileExportInterface_iid)

#endif // FILEEXPORTINTERFACE_H
