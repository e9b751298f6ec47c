// The customers section and the customer page against the development back office.
#include "features/back_office_case.h"
#include "core/api.h"
#include "ui/theme.h"
#include "features/customers/customer_form.h"
#include "features/customers/customers_screen.h"
#include "ui/busy_button.h"
#include "ui/choice_row.h"
#include "ui/empty_state.h"
#include "ui/floating_button.h"
#include "ui/labeled_field.h"
#include "ui/status_chip.h"
#include "ui/card.h"

#include <QLabel>

using namespace Qt::StringLiterals;

using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Exercises the customers section as an operator would: a card or the new-customer button opens
// the form, the form validates and saves, and the result is checked in the list, in the form and
// in the customer directory. The base fixture supplies the signed-in shell, the waits for dialogs
// and messages, and lookups by name, so the tests depend on the demo's customers being present.
// Cards are looked up afresh for each use, because searches, filters and saves change which of
// them exist.
class CustomersTest : public BackOfficeScreenCase {
protected:
    CustomersScreen *screen() { return openSection<CustomersScreen>(u"customers"_s); }

    // Pending events are processed first so that the cards catch up with the last change. Returns
    // null when the current search or filter leaves the customer out, so callers that click the
    // card need it listed.
    ui::Card *card(CustomersScreen *s, const QString &id)
    {
        QCoreApplication::processEvents();
        for (ui::Card *c : s->findChildren<ui::Card *>(u"customerCard"_s))
            if (c->property("customerId").toString() == id && c->isVisibleTo(s))
                return c;
        return nullptr;
    }
    // A customer is opened by clicking its card, and no customer means the button for a new one.
    // Returns null if no form becomes visible in time.
    CustomerForm *openForm(CustomersScreen *s, const std::optional<Customer> &c)
    {
        if (c)
            QTest::mouseClick(card(s, c->id), Qt::LeftButton);
        else
            QTest::mouseClick(s->findChild<ui::FloatingButton *>(u"newCustomer"_s), Qt::LeftButton);
        return shown<CustomerForm>();
    }
    QStringList names(const QList<Customer> &list)
    {
        QStringList out;
        for (const Customer &c : list)
            out << c.name;
        return out;
    }
};

} // namespace

TEST(CustomerDigits, CountAndAsciiOnly)
{
    const QString label = u"رقم المبنى"_s;
    const QString refused = u"رقم المبنى 4 أرقام"_s;
    struct Row {
        QString value;
        bool ok;
    };
    // Blank text passes, as the field is optional, and surrounding spaces are not counted. The
    // last value has four digits too, but they are Arabic-Indic and so are refused.
    for (const Row &r : std::vector<Row>{{"", true}, {"  ", true}, {"1234", true}, {" 1234 ", true}, {"123", false},
                                         {"12345", false}, {"12a4", false}, {u"١٢٣٤"_s, false}})
        EXPECT_EQ(CustomerForm::digits(r.value, 4, label), r.ok ? std::nullopt : std::optional<QString>(refused))
            << r.value.toStdString();
}

TEST_F(CustomersTest, ListKindsSearchAndCards)
{
    // A Latin name, and an individual holding a VAT number.
    QJsonObject latin{{"name", "Acme Trading"}, {"phone", "0590000001"}, {"customer_type", "individual"}};
    QJsonObject withVat{{"name", u"سالم"_s}, {"phone", "0590000002"}, {"customer_type", "individual"},
                        {"vat_number", "300000000000003"}};
    // The row the server returns is put into the directory directly, so the screen opened next
    // lists it without waiting for a sync.
    runTask(customers().upsertCustomer(runTask(services().api().insert("customers", latin))));
    runTask(customers().upsertCustomer(runTask(services().api().insert("customers", withVat))));
    CustomersScreen *s = screen();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->shown().size(), customers().customers().size());
    screenshots(u"customers_screen"_s);

    // Part of a phone number is enough: 1234 lies inside 0551234567, the number checked on this
    // customer's card below.
    s->search()->setText(u"1234"_s);
    EXPECT_EQ(names(s->shown()), QStringList{u"محمد الأحمدي"_s});
    // Latin names are matched with their case: "acme" finds nothing, while "Acme" finds the
    // customer added above.
    s->search()->setText(u"acme"_s);
    EXPECT_TRUE(s->shown().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_NE(s->findChild<ui::EmptyState *>(u"customersEmpty"_s), nullptr);
    s->search()->setText(u"Acme"_s);
    EXPECT_EQ(s->shown().size(), 1);
    s->search()->setText(u"300987654300003"_s);
    EXPECT_EQ(names(s->shown()), QStringList{u"شركة الأفق للتجارة"_s});
    s->search()->setText(QString());

    QTest::mouseClick(s->typeFilter()->button("company"), Qt::LeftButton);
    for (const Customer &c : s->shown())
        EXPECT_TRUE(c.isCompany());
    // The filter goes by isCompany() and not by the stored type: this individual holds a VAT
    // number, so he is listed with the companies and is missing from the persons.
    EXPECT_TRUE(names(s->shown()).contains(u"سالم"_s));
    QTest::mouseClick(s->typeFilter()->button("person"), Qt::LeftButton);
    EXPECT_FALSE(names(s->shown()).contains(u"سالم"_s));
    EXPECT_TRUE(names(s->shown()).contains(u"محمد الأحمدي"_s));
    // Every customer has to be listed again, as the lookups below use the cards without checking
    // for null.
    QTest::mouseClick(s->typeFilter()->button("all"), Qt::LeftButton);

    // A company missing data for a tax invoice says what; an individual shows its stamps.
    const Customer nada = *customer(u"مؤسسة الندى"_s);
    auto *missing = card(s, nada.id)->findChild<QLabel *>(u"customerMissing"_s);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->text(), u"للفاتورة الضريبية ناقص: "_s + nada.b2bMissing().join(u"، "_s));
    EXPECT_EQ(card(s, customer(u"شركة الأفق للتجارة"_s)->id)->findChild<QLabel *>(u"customerMissing"_s), nullptr);
    const Customer mohammed = *customer(u"محمد الأحمدي"_s);
    EXPECT_EQ(card(s, mohammed.id)->findChild<ui::StatusChip *>(u"stampsChip"_s)->label(), u"أختام 7"_s);
    // U+2066 and U+2069 isolate the number as left-to-right text, so the right-to-left line around
    // it cannot reorder it.
    EXPECT_EQ(card(s, mohammed.id)->findChild<QLabel *>(u"customerIds"_s)->text(), u"\u20660551234567\u2069"_s);

    // The row's own type decides the form: the individual with a VAT number opens on "فرد".
    CustomerForm *f = openForm(s, *customer(u"سالم"_s));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type(), u"individual"_s);
    EXPECT_EQ(f->title(), u"تعديل العميل"_s);
    EXPECT_FALSE(f->field("vat_number")->isVisibleTo(f));
}

TEST_F(CustomersTest, NewCustomerAndChecks)
{
    CustomersScreen *s = screen();
    CustomerForm *f = openForm(s, std::nullopt);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->title(), u"عميل جديد"_s);
    EXPECT_EQ(f->type(), u"individual"_s);
    runTask(f->save());
    EXPECT_EQ(f->field("name")->errorText(), u"الاسم مطلوب"_s);

    QTest::mouseClick(f->typeRow()->button("corporate"), Qt::LeftButton);
    EXPECT_TRUE(f->field("vat_number")->isVisibleTo(f));
    f->field("name")->setText(u" مطعم الورد "_s);
    f->field("phone")->setText(u"0533334444"_s);
    // Fifteen digits starting with 3 but ending with 1, so only the last digit breaks the rule.
    // The building number is one digit short, and the postal code is valid and must stay without
    // an error.
    f->field("vat_number")->setText(u"300000000000001"_s);
    f->field("addr_building")->setText(u"123"_s);
    f->field("addr_postal")->setText(u"12345"_s);
    screenshots(u"customer_form"_s);
    // Awaiting save() directly means the checks are complete when it returns; all the faulty
    // fields are marked in one pass.
    runTask(f->save());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->field("vat_number")->errorText(), u"الرقم الضريبي 15 رقم يبدأ وينتهي بـ 3"_s);
    EXPECT_EQ(f->field("addr_building")->errorText(), u"رقم المبنى 4 أرقام"_s);
    EXPECT_EQ(f->field("addr_postal")->errorText(), QString());
    EXPECT_FALSE(customer(u"مطعم الورد"_s).has_value());

    f->field("vat_number")->setText(u"300000000000003"_s);
    f->field("addr_building")->setText(u"1234"_s);
    const QJsonObject row = f->row();
    EXPECT_EQ(row.value("name").toString(), u"مطعم الورد"_s);
    // A blank field is sent as an explicit null. A key left out would give an undefined value, for
    // which isNull() is false.
    EXPECT_TRUE(row.value("addr_city").isNull());
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(u"تم حفظ العميل"_s));
    EXPECT_TRUE(noneShown<CustomerForm>());
    const auto saved = customer(u"مطعم الورد"_s);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->vatNumber, u"300000000000003"_s);
    EXPECT_EQ(saved->customerType, u"corporate"_s);
    EXPECT_NE(card(s, saved->id), nullptr);
    // The till finds it by phone at once.
    EXPECT_EQ(customers().byPhone(u"0533334444"_s)->id, saved->id);
}

TEST_F(CustomersTest, CompanyToIndividualKeepsItsCompanyDataAndDuplicatePhoneIsRefused)
{
    CustomersScreen *s = screen();
    // A copy from before the edit, against which the VAT number is compared after saving.
    const Customer ufuq = *customer(u"شركة الأفق للتجارة"_s);
    CustomerForm *f = openForm(s, ufuq);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type(), u"corporate"_s);
    EXPECT_EQ(f->field("addr_city")->text(), u"جدة"_s);
    QTest::mouseClick(f->typeRow()->button("individual"), Qt::LeftButton);
    const QJsonObject row = f->row();
    // QJsonObject returns its keys sorted. With the company fields absent from the row, the save
    // leaves their stored values alone, which is why the VAT number survives and isCompany() still
    // holds.
    EXPECT_EQ(QStringList(row.keys()), (QStringList{"customer_type", "name", "phone"}));
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(u"تم حفظ العميل"_s));
    const Customer now = *customer(u"شركة الأفق للتجارة"_s);
    EXPECT_EQ(now.customerType, u"individual"_s);
    EXPECT_EQ(now.vatNumber, ufuq.vatNumber);
    EXPECT_TRUE(now.isCompany());

    // Another customer's phone: the server refuses, the page stays with what was typed.
    f = openForm(s, *customer(u"عمر باعشن"_s));
    ASSERT_NE(f, nullptr);
    // This number already belongs to the customer whose card was checked for it in the list test.
    f->field("phone")->setText(u"0551234567"_s);
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSnack(u"البيانات مسجلة من قبل"_s));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->field("phone")->text(), u"0551234567"_s);
    // The button must be released after the refusal so that the operator can correct the number
    // and save again.
    EXPECT_FALSE(f->saveButton()->busy());
    EXPECT_EQ(customer(u"عمر باعشن"_s)->phone, u"0501112233"_s);
}

TEST_F(CustomersTest, OfflineOpensNothing)
{
    // The section is opened while still online; only the attempts to add or edit happen after the
    // connection is gone.
    CustomersScreen *s = screen();
    goOffline();
    QTest::mouseClick(s->findChild<ui::FloatingButton *>(u"newCustomer"_s), Qt::LeftButton);
    EXPECT_TRUE(waitSnack(u"إضافة وتعديل العملاء تحتاج إنترنت"_s));
    EXPECT_TRUE(noneShown<CustomerForm>());
    QTest::mouseClick(card(s, customer(u"محمد الأحمدي"_s)->id), Qt::LeftButton);
    // noneShown() looks just once and does not wait, so the loop is turned first to let a form
    // that opens late appear.
    testing_support::turnEventLoop();
    EXPECT_TRUE(noneShown<CustomerForm>());
}
