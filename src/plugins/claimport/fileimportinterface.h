// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FILEIMPORTINTERFACE_H
#define FILEIMPORTINTERFACE_H

#include "account.h"
#include "costcenter.h"
#include "frequentuse.h"
#include "security.h"
#include "transaction.h"

#include <QList>
#include <QString>
#include <QtPlugin>

// What the host calls to import a document of another program. The plug-in
// fills the lists and codes; the host reads them through the accessors after
// a successful fileImport() and then calls finish().
class FileImportInterface
{
public:
    virtual ~FileImportInterface() = default;

    virtual bool fileImport(QString &path) = 0;
    virtual void finish() = 0;
    virtual QString format() const = 0;

    virtual QString &defaultCurrency() { return m_defaultCurrency; }
    virtual QString &alternateCurrency() { return m_alternateCurrency; }
    virtual QList<Security> &securities() { return m_securities; }
    virtual QList<CostCenter> &costCenters() { return m_costCenters; }
    virtual QList<FrequentUse> &frequentUses() { return m_frequentUses; }
    virtual QList<Account> &accounts() { return m_accounts; }
    virtual QList<Transaction> &transactions() { return m_transactions; }

protected:
    QList<Security> m_securities;
    QList<CostCenter> m_costCenters;
    QList<FrequentUse> m_frequentUses;
    QList<Account> m_accounts;
    QList<Transaction> m_transactions;
    QString m_defaultCurrency;
    QString m_alternateCurrency;
};

#define FileImportInterface_iid "com.tmervak.QKorvanel.FileImportInterface/1.0"
Q_DECLARE_INTERFACE(FileImportInterface, FileImportInterface_iid)

#endif // FILEIMPORTINTERFACE_H
