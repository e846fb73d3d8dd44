// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LEGACYDOCUMENT_H
#define LEGACYDOCUMENT_H

#include "bytebuilder.h"

#include "account.h"
#include "costcenter.h"
#include "frequentuse.h"
#include "security.h"
#include "transaction.h"

#include <QDate>
#include <QList>

// A legacy document written byte by byte, with the records that reading it
// should give.
struct LegacyDocument
{
    // The input to read; the other fields are the expected result, filled in the order in which
    // their records are written.
    QByteArray bytes;
    QList<Security> securities;
    QList<CostCenter> costCenters;
    // One flat list over all accounts; accountId links each entry to its account.
    QList<FrequentUse> frequentUses;
    QList<Account> accounts;
    QList<Transaction> transactions;
    QString defaultCurrency;
    QString alternateCurrency;
};

namespace LegacyFiles {

// Days since 1970-01-01, so 2020-01-15 gives 18276. The 16 bits reach 65535, which is 2149-06-06;
// dates outside that range wrap around.
inline quint16 day(const QDate &date)
{
    return quint16(QDate(1970, 1, 1).daysTo(date));
}

// Magic, version, identifier where the version has one, and the document's
// class record with its schema, then the banner and the second text.
inline ByteBuilder &header(ByteBuilder &b, quint16 version, quint16 schema)
{
    b.u16(0x574B).u16(version);
    // The identifier takes 16 bytes. Versions 0x0400 and 0x0500 go straight from the version to
    // the class record.
    if (version >= 0x0600)
        b.raw(QByteArray::fromHex("0123456789abcdef0123456789abcdef"));
    b.newClass("CFolderDoc", schema);
    return b.text("Banniere du document").text("");
}

// Everything after the header, in file order: no securities, two empty currency codes, then zero
// cost centres, accounts and transactions.
inline ByteBuilder &emptyLists(ByteBuilder &b)
{
    return b.u16(0).text("").text("").u16(0).u16(0).u16(0);
}

// A document of the given schema with a few of every record: two
// securities, three cost centres (the second nameless), two accounts with
// means of payment and frequent uses, and three transactions.
inline LegacyDocument oneOfEverything(quint16 version, quint16 schema)
{
    LegacyDocument doc;
    const bool items = schema >= 6;
    // The document schema fixes the class schemas: 5 gives CDevise 2, CAccountDoc 5 and CMouv 2; 6
    // gives 3, 6 and 2; 7 gives 4, 6 and 3.
    const quint16 deviseSchema = schema == 5 ? 2 : schema == 6 ? 3 : 4;
    const quint16 accountSchema = schema == 5 ? 5 : 6;
    const quint16 mouvSchema = schema == 7 ? 3 : 2;
    // The bytes hold no rate date, so the expected securities carry the day on which this function
    // runs.
    const QDate today = QDate::currentDate();

    ByteBuilder b;
    // These numbers must agree with the schema tests below, which decide the fields that are
    // written.
    b.setSchema("CDevise", deviseSchema).setSchema("CAccountDoc", accountSchema).setSchema("CMouv", mouvSchema);
    header(b, version, schema);

    // Securities, each a code and a CDevise object record.
    auto devise = [&](const char *code, double rate, quint16 int1, const char *symbol, const char *region,
                      const char *name) {
        // Writes the record and returns its expected counterpart. With CDevise schema 4 the record
        // isn't finished here: the caller must add a number and a text before writing anything
        // else.
        b.text(code).objectTag("CDevise").tag("CDevise").doubleBody(rate).u16(int1);
        Security s;
        s.code = QString::fromUtf8(code);
        s.rate = rate;
        s.int1 = int1;
        s.rateDate = today;
        if (deviseSchema >= 3) {
            b.text(symbol);
            s.symbol = QString::fromUtf8(symbol);
        }
        b.text(region).text(name);
        s.region = QString::fromUtf8(region);
        s.name = QString::fromUtf8(name);
        return s;
    };
    b.u16(2);
    const Security eur = devise("EUR", 1.0, 2, "EUR", "Europe", "Euro");
    // Zero and an empty text, for which eur keeps its default kind and text.
    if (deviseSchema == 4)
        b.u16(0).text("");
    Security usd = devise("USD", 0.9123, 0xFFFF, "USD", "Etats-Unis", "Dollar US");
    if (deviseSchema == 4) {
        b.u16(0xFFFF).text("Réserve €");
        // 0xFFFF is expected back as the unsigned 65535, not as -1.
        usd.kind = 65535;
        usd.text = QStringLiteral("Réserve €");
    }
    doc.securities = {eur, usd};

    // Currency codes.
    b.text("EUR").text("USD");
    doc.defaultCurrency = QStringLiteral("EUR");
    doc.alternateCurrency = QStringLiteral("USD");

    // Cost centres: ids are positions, the nameless one is dropped.
    b.u16(3);
    const char *centerNames[] = {"Loyer", "", "Courses"};
    const quint32 centerFlags[] = {3, 1, 0};
    for (int i = 0; i < 3; ++i) {
        if (items)
            b.tag("CImputationItem").text(centerNames[i]).u32(centerFlags[i]);
        else
            b.text(centerNames[i]);
        // An empty name is still written and still uses up position 1, but gets no expected
        // record. "Courses" therefore keeps id 2, the id that the accounts and the first
        // transaction's split refer to.
        if (*centerNames[i]) {
            CostCenter center{quint32(i)};
            center.name = QString::fromUtf8(centerNames[i]);
            // Only the lowest flag bit is expected to survive: 3 becomes 1 and 0 stays 0. Schema 5
            // writes no flags, and 1 is expected for both centres.
            center.flags = items ? (centerFlags[i] & 1) : 1;
            doc.costCenters.append(center);
        }
    }

    // Accounts.
    b.u16(2);
    // Writes an account up to its value date rule and fills the matching fields. The caller must
    // go on with the counted means of payment, the counted frequent uses and two filters, in that
    // order.
    auto accountHead = [&](int id, const char *name, Account &a) {
        b.tag("CAccountDoc").u16(quint16(id)).text(name);
        a.id = id;
        a.text1 = QString::fromUtf8(name);
        if (accountSchema >= 6) {
            b.text("T5");
            a.text5 = QStringLiteral("T5");
        }
        b.text("Agence").text("FR76 3000");
        a.text6 = QStringLiteral("Agence");
        a.text2 = QStringLiteral("FR76 3000");
        // In order: int2, int3, int4, text7 and the cost centre id.
        b.i32(3).u16(0xFFFF).u16(2).text("T7").u16(2);
        a.int2 = 3;
        a.int3 = 65535;
        a.int4 = 2;
        a.text7 = QStringLiteral("T7");
        a.costCenterId1 = 2;
        // Method 2 with day 10 in the file stands for CURRENT_MONTH_DAY on day 10 in the expected
        // rule.
        b.doubleBody(150.5).valeurBody(2, 10);
        a.real10 = 150.5;
        a.rule.setMethod(Valeur::CURRENT_MONTH_DAY);
        a.rule.setDay(10);
    };
    auto titre = [&](Account &a, quint16 id, const char *name, bool credit, quint32 next) {
        // The id comes before the object, as a map key would. Ids count per account, so both
        // accounts have a means with id 0.
        b.u16(id)
            .objectTag("CTitre")
            .tag("CTitre")
            .text(name)
            .u16(credit ? 1 : 0)
            .u16(1)
            .text("note")
            .u16(1)
            .u32(next)
            .valeurBody(0, 1);
        Instrument instrument(id);
        instrument.name = QString::fromUtf8(name);
        instrument.credit = credit;
        instrument.checkNumbering = true;
        instrument.text = QStringLiteral("note");
        instrument.lookupFlag = true;
        instrument.nextCheckNumber = next;
        // Only the day is set; the method written as 0 is expected to equal the rule's default.
        instrument.rule.setDay(1);
        a.instruments.append(instrument);
    };
    auto frequent = [&](const Account &a, const char *name) {
        FrequentUse use;
        // Taken from the account, so accountHead must have run first.
        use.accountId = a.id;
        use.name = QString::fromUtf8(name);
        if (accountSchema >= 6) {
            // The last, empty text has no counterpart in the expected record.
            b.tag("CHistoryItem").text(name).text("Pain").u16(4).text("");
            use.text = QStringLiteral("Pain");
            use.int2 = 4;
        } else {
            // Before account schema 6 there is a name and one byte; text and int2 keep their
            // defaults.
            b.text(name).u8(0);
        }
        doc.frequentUses.append(use);
    };

    Account current;
    accountHead(1, "Compte courant", current);
    b.u16(2);
    titre(current, 0, "Chèque", false, 4711);
    titre(current, 1, "Dépôt", true, 0);
    b.u16(1);
    frequent(current, "Boulangerie");
    // Each account ends with two filters. This one has arguments for its second, yet no expected
    // record changes with them.
    b.filterBody().filterBody(1, 2);

    Account savings;
    accountHead(2, "Livret", savings);
    b.u16(1);
    titre(savings, 0, "Virement", true, 9);
    b.u16(1);
    frequent(savings, "Intérêts");
    b.filterBody().filterBody();
    // The list takes copies, so both accounts must be complete, means of payment included, by now.
    doc.accounts = {current, savings};

    // Transactions.
    b.u16(3);
    // fileCredit is what the bytes say, credit what reading should give; they differ where the
    // file's flag isn't the one that counts.
    auto mouv = [&](quint32 account, quint16 instrument, bool fileCredit, bool credit, const QDate &date, double amount,
                    quint32 check, const char *currency, const char *name, quint16 type,
                    const QList<CostCenterUse> &split) {
        b.tag("CMouv")
            .tag("CMouv")
            .dateBody(day(date))
            .dateBody(day(date.addDays(1)))
            .doubleBody(amount)
            .u16(instrument);
        // Earlier layouts have no flag here, so fileCredit goes unused for them.
        if (mouvSchema == 3)
            b.u16(fileCredit ? 1 : 0);
        b.u32(check)
            .text(currency)
            .text(name)
            .u16(type)
            .text("")
            .u16(quint16(account))
            .u16(0)
            .u16(quint16(split.size()));
        for (const CostCenterUse &use : split)
            b.u16(quint16(use.costCenterId)).tag("CDouble").doubleBody(use.amount);
        Transaction t;
        // Numbered from 1 in file order; the size is read before the append, so the three get 1, 2
        // and 3.
        t.uuid = int(doc.transactions.size()) + 1;
        t.accountId = account;
        t.name = QString::fromUtf8(name);
        t.instrumentId = instrument;
        t.credit = credit;
        t.checkNumber = check;
        t.transactionDate = date;
        t.valueDate = date.addDays(1);
        t.amount = amount;
        t.currency = QString::fromUtf8(currency);
        t.type = Transaction::TRANSACTIONTYPE(type);
        t.costCenters = split;
        doc.transactions.append(t);
    };
    // In schemas 5 and 6 the credit flag comes from the means of payment;
    // schema 7 keeps the file's own (the last one differs from its means).
    const bool own = schema == 7;
    // The split adds up to the amount: 30.0 + 12.5 = 42.5.
    mouv(1, 0, false, false, QDate(2020, 1, 15), 42.5, 1234, "EUR", "Épicerie", 1,
         {CostCenterUse{0, 30.0}, CostCenterUse{2, 12.5}});
    mouv(1, 1, true, true, QDate(2020, 2, 1), 2500.0, 0, "EUR", "Salaire", 5, {});
    // Means 0 of account 2 is "Virement", a credit, so schemas 5 and 6 expect true; schema 7
    // expects the written false. The value date crosses into April, and check number and type hold
    // their largest values.
    mouv(2, 0, false, !own, QDate(2020, 3, 31), 10.0, 0xFFFFFFFF, "USD", "Intérêts", 0xFFFF, {});

    doc.bytes = b.data();
    return doc;
}

// A document of accounts that carry nothing but frequent uses, in the
// account layout of the given schema, with ids from 1: from schema 6 on each
// a CHistoryItem body, before that a name alone (and one more byte in
// schemas 4 and 5), so that reading gives an empty text and 0.
inline LegacyDocument frequentUses(quint16 accountSchema, const QList<QList<FrequentUse>> &accounts)
{
    LegacyDocument doc;
    // Schema 0 gets all the account fields, like 6 and later, though its frequent uses below are
    // names alone.
    const bool full = accountSchema == 0 || accountSchema >= 6;
    ByteBuilder b;
    b.setSchema("CAccountDoc", accountSchema);
    header(b, 0x0700, 7);
    // No securities, currency codes or cost centres; the accounts follow directly.
    b.u16(0).text("").text("").u16(0);
    b.u16(quint16(accounts.size()));
    for (qsizetype a = 0; a < accounts.size(); ++a) {
        Account account(int(a + 1));
        b.tag("CAccountDoc").u16(quint16(account.id)).text("");
        if (full)
            b.text("");
        // The fields grow with the schema: 1 has two texts after the id, 2 adds a third, 3 a
        // number, 5 four more fields, and 6 another text right after the name.
        if (accountSchema >= 2 || full)
            b.text("");
        b.text("");
        // Written from the fresh Account, so the expected record matches with its default.
        if (accountSchema >= 3 || full)
            b.i32(account.int2);
        if (accountSchema >= 5 || full)
            b.u16(0).u16(0).text("").u16(0);
        b.doubleBody(0.0).valeurBody(0, 0).u16(0);
        b.u16(quint16(accounts.at(a).size()));
        for (const FrequentUse &use : accounts.at(a)) {
            // A new record rather than a copy of use, because older layouts lose text and int2,
            // and accountId comes from the account's position, not from the caller.
            FrequentUse read;
            read.accountId = account.id;
            read.name = use.name;
            if (accountSchema >= 6) {
                b.tag("CHistoryItem").text(use.name).text(use.text).u16(quint16(use.int2)).text("");
                read.text = use.text;
                read.int2 = use.int2;
            } else {
                b.text(use.name);
                // The extra byte exists in these two schemas only; its value shows up in no
                // expected field.
                if (accountSchema == 4 || accountSchema == 5)
                    b.u8(0xFF);
            }
            doc.frequentUses.append(read);
        }
        b.filterBody().filterBody();
        doc.accounts.append(account);
    }
    // The transaction count, which closes the document even when it is zero.
    b.u16(0);
    doc.bytes = b.data();
    return doc;
}

} // namespace LegacyFiles

#endif // LEGACYDOCUMENT_H
