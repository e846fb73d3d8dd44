// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TRANSACTION_H
#define TRANSACTION_H

#include "valeur.h"

#include <QDate>
#include <QFlags>
#include <QList>
#include <QString>

// One line of a transaction's cost-centre split.
struct CostCenterUse
{
    // Refers to a cost centre by its id; the default 0 is also the id of a default-made
    // CostCenter.
    quint32 costCenterId = 0;
    double amount = 0.0;
};

// One movement on an account.
class Transaction
{
public:
    // Values other than the default type belong to the host application.
    enum TRANSACTIONTYPE : int {
        DEFAULT_TRANSACTION_TYPE = 1,
        // A bit laid over the type, not a type of its own: 1 becomes 5 when virtual. A type value
        // that itself contains 4 reads as virtual.
        VIRTUAL_FLAG = 4
    };

    enum FREQUENCY : int {
        NO_RECURRENCE = 0
    };

    // The fields that operator== compares, taken from its right-hand operand.
    enum ComparatorFlag {
        // One bit per field, so choices combine: CompareUuid | CompareAccountId is 0x09.
        CompareUuid = 0x01,
        CompareTransactionDate = 0x02,
        CompareValueDate = 0x04,
        CompareAccountId = 0x08,
        CompareCrossAccountId = 0x10,
        CompareInstrumentId = 0x20,
        CompareSharingId = 0x40
    };
    Q_DECLARE_FLAGS(ComparatorFlags, ComparatorFlag)

    Transaction();
    Transaction(const Transaction &other) = default;
    Transaction &operator=(const Transaction &other) = default;
    ~Transaction() = default;

    int getUuid() const { return uuid; }
    void setUuid(int newUuid) { uuid = newUuid; }
    // Only the uuid decides, whatever the other fields hold.
    bool isEmpty() const { return uuid == 0; }

    unsigned int getAccountId() const { return accountId; }
    void setAccountId(unsigned int id) { accountId = id; }
    QString getName() const { return name; }
    void setName(QString newName) { name = std::move(newName); }
    int getInstrumentId() const { return instrumentId; }
    void setInstrumentId(int id) { instrumentId = id; }

    bool isCredit() const { return credit; }
    void setCredit(bool isCredit) { credit = isCredit; }
    unsigned long long getCheckNumber() const { return checkNumber; }
    void setCheckNumber(unsigned long long number) { checkNumber = number; }

    QDate getTransactionDate() const { return transactionDate; }
    // Leaves valueDate as it is; call updateValueDate afterwards to derive it again.
    void setTransactionDate(QDate date) { transactionDate = date; }
    QDate getValueDate() const { return valueDate; }
    void setValueDate(QDate date) { valueDate = date; }
    // Replaces any value date set by hand with the one the rule gives.
    void updateValueDate(Valeur rule);

    double getAmount() const { return amount; }
    double getSignedAmount() const;
    // Sets both amount and credit, so a setCredit call made before it is lost.
    void setSignedAmount(double signedAmount);
    QString getCurrency() const { return currency; }
    void setCurrency(QString newCurrency) { currency = std::move(newCurrency); }

    double getInitialAmount() const { return initialAmount; }
    QString getInitialCurrency() const { return initialCurrency; }
    // Touches neither amount nor currency, and converts nothing.
    void setInitialAmount(double newAmount, QString newCurrency);
    // Copies the amount as stored, without the sign that credit carries. Later changes to amount
    // or currency do not follow.
    void copyInitialAmount();

    TRANSACTIONTYPE getTransactionType() const;
    // Replaces the whole field, virtual bit included: call setVirtual after it, not before.
    void setTransactionType(TRANSACTIONTYPE newType) { type = newType; }
    bool isVirtual() const { return type & VIRTUAL_FLAG; }
    void setVirtual(bool isVirtual);

    int getCrossAccountId() const { return crossAccountId; }
    void setCrossAccountId(int id) { crossAccountId = id; }
    int getSharingId() const { return sharingId; }
    void setSharingId(int id) { sharingId = id; }

    QList<CostCenterUse> getCostCenters() const { return costCenters; }
    // Replaces the split as a whole; its total is not compared with amount.
    void setCostCenters(QList<CostCenterUse> split) { costCenters = std::move(split); }
    double costCentersAmount() const;

    void setAgregated(bool isAgregated) { agregated = isAgregated; }
    bool isAgregation() const { return agregated; }

    void setRecurrence(FREQUENCY frequency, QDate endDate);
    FREQUENCY getRecurrence() const { return recurrence; }
    QDate getRecurrenceEndDate() const { return recurrenceEndDate; }

    QString getComment() const { return comment; }
    void setComment(const QString &newComment) { comment = newComment; }

    // Takes effect when this movement is the right-hand operand of ==; the flags of the left-hand
    // one are not consulted.
    void setEqualFlags(ComparatorFlags flags) { equalFlags = flags; }

    bool operator<(const Transaction &other) const;
    bool operator==(const Transaction &other) const;

    int uuid = 0;
    quint32 accountId = 0;
    QString name;
    int instrumentId = 0;
    bool credit = false;
    quint64 checkNumber = 0;
    // Must stay declared before valueDate, since members are initialised in declaration order and
    // the constructor copies this date into valueDate.
    QDate transactionDate;
    QDate valueDate;
    double amount = 0.0;
    // Must stay declared before initialCurrency, which the constructor initialises from it.
    QString currency;
    double initialAmount = 0.0;
    QString initialCurrency;
    TRANSACTIONTYPE type = DEFAULT_TRANSACTION_TYPE;
    int crossAccountId = 0;
    int sharingId = 0;
    QList<CostCenterUse> costCenters;
    bool agregated = false;
    FREQUENCY recurrence = NO_RECURRENCE;
    QDate recurrenceEndDate;
    QString comment;
    // By default movements are compared by uuid alone, so two new ones, both with uuid 0, are
    // equal.
    ComparatorFlags equalFlags = CompareUuid;
    bool flag = false;
};

// Lets | on two ComparatorFlag values give a ComparatorFlags instead of an int. It has to stand
// outside the class, after the flags type is declared.
Q_DECLARE_OPERATORS_FOR_FLAGS(Transaction::ComparatorFlags)

#endif // TRANSACTION_H
