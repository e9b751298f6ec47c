// The tables of the back office. Add a table with one more TableRegistration; add a column by appending it
// (an existing data file gains the column on the next start).
#include "schema.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using T = ColType;

// The constant is not used by name in this file; constructing it is what registers the table.
// createTenant looks up app_settings by this name and dereferences the result, so a rename must be
// made there too. It supplies only business_name, which leaves industry_type and loyalty_required
// to their defaults, "general" and 10. QJsonValue::Undefined fills the default's position for
// logo_url, so that 2048 can follow it without giving the column a default.
const TableRegistration appSettings{{
    .name = "app_settings",
    .columns = {{"business_name", T::text}, {"vat_number", T::text}, {"cr_number", T::text}, {"address", T::text},
     {"phone", T::text}, {"logo_url", T::text, QJsonValue::Undefined, 2048}, {"industry_type", T::text, "general"},
     {"loyalty_required", T::integer, 10}},
}};

// Other tables point here through a plain text branch_id; their registrations declare no
// reference, so nothing in them ties the value to an existing branch.
const TableRegistration branches{{
    .name = "branches",
    .columns = {{"name", T::text}, {"address", T::text}, {"phone", T::text}, {"industry_type", T::text},
     {"is_active", T::boolean, true}},
}};

// The PIN is not a column here: createTenant takes it out of the row and stores its hash in
// employee_pins, under the id that the insert into this table returns. permissions defaults to an
// empty object, so a profile created without any still holds a JSON object.
const TableRegistration employeeProfiles{{
    .name = "employee_profiles",
    .columns = {{"name", T::text}, {"role", T::text, "employee"}, {"permissions", T::json, QJsonObject{}},
     {"is_active", T::boolean, true}, {"branch_id", T::text}, {"phone", T::text}},
}};

// Categories saved without a sort_order all get 0, so a listing needs a second sort column to keep
// them in a stable order.
const TableRegistration productCategories{{
    .name = "product_categories",
    .columns = {{"name", T::text}, {"name_ar", T::text}, {"is_active", T::boolean, true}, {"sort_order", T::integer, 0}},
}};

// barcode and sku are two separate unique keys, so repeating either one is a clash by itself.
// cost_price and min_stock_alert have no default, which keeps "not set" distinct from 0.
// listOrders holds sort_order then name, the order in which product pages are requested; a change
// to one should be matched in the other.
const TableRegistration products{{
    .name = "products",
    .columns = {{"name", T::text}, {"name_ar", T::text}, {"base_price", T::number, 0}, {"cost_price", T::number},
     {"tax_inclusive", T::boolean, true}, {"tax_rate", T::number, 15}, {"vat_category", T::text, "S"},
     {"vat_exemption_code", T::text}, {"category_id", T::text}, {"barcode", T::text}, {"sku", T::text},
     {"image_url", T::text, QJsonValue::Undefined, 2048}, {"is_active", T::boolean, true}, {"track_inventory", T::boolean, false},
     {"stock_quantity", T::number, 0}, {"min_stock_alert", T::number}, {"sort_order", T::integer, 0}},
    .unique = {{"barcode"}, {"sku"}},
    .indexes = {{"category_id"}},
    .listOrders = {{"sort_order", "name"}},
}};

// phone is the unique key, so a second customer with the same number is a clash even when the
// names differ.
const TableRegistration customers{{
    .name = "customers",
    .columns = {{"name", T::text}, {"legal_name", T::text}, {"phone", T::text}, {"customer_type", T::text, "individual"},
     {"vat_number", T::text}, {"cr_number", T::text}, {"addr_street", T::text}, {"addr_building", T::text},
     {"addr_district", T::text}, {"addr_city", T::text}, {"addr_postal", T::text}, {"addr_additional", T::text},
     {"stamps", T::integer, 0}},
    .unique = {{"phone"}},
}};

const TableRegistration bookingSpecialists{{
    .name = "booking_specialists",
    .columns = {{"name", T::text}, {"is_active", T::boolean, true}, {"sort_order", T::integer, 0}, {"branch_id", T::text}},
}};

// created_at is indexed without being listed above: it is one of the time stamps that the table
// store fills in itself.
const TableRegistration expenses{{
    .name = "expenses",
    .columns = {{"title", T::text}, {"amount", T::number, 0}, {"category", T::text}, {"payment_method", T::text},
     {"notes", T::text, QJsonValue::Undefined, 2000}, {"branch_id", T::text}},
    .indexes = {{"created_at"}},
}};

// The unique key is the pair, not each column: number 100 may occur once for each of two
// suppliers, but not twice for one. The date columns and paid_at are text, so they do not get the
// conversion that timestamp columns have. paid defaults to true, so an unpaid invoice must say so
// explicitly.
const TableRegistration purchaseInvoices{{
    .name = "purchase_invoices",
    .columns = {{"supplier_name", T::text}, {"supplier_vat", T::text}, {"invoice_number", T::text}, {"invoice_date", T::text},
     {"claim_date", T::text}, {"net_amount", T::number, 0}, {"vat_amount", T::number, 0},
     {"invoice_kind", T::text, "tax"}, {"deductible", T::boolean, true}, {"non_deductible_reason", T::text},
     {"paid", T::boolean, true}, {"due_date", T::text}, {"paid_at", T::text}, {"expense_account", T::text},
     {"branch_id", T::text}},
    .unique = {{"supplier_name", "invoice_number"}},
}};

// Written by the server's own procedures (sales, stock, shifts, e-invoicing); clients only read them.
const TableRegistration orders{{
    .name = "orders",
    .columns = {{"invoice_no", T::text}, {"invoice_seq", T::integer}, {"order_number", T::text},
     {"daily_order_number", T::integer}, {"invoiced_at", T::timestamp}, {"total", T::number, 0},
     {"subtotal", T::number, 0}, {"tax_amount", T::number, 0}, {"rounding_amount", T::number, 0},
     {"discount_amount", T::number, 0}, {"discount_net", T::number, 0}, {"lines_net", T::number, 0},
     {"tax_breakdown", T::json, QJsonArray{}}, {"payment_method", T::text}, {"status", T::text},
     {"zatca_status", T::text}, {"zatca_qr", T::text, QJsonValue::Undefined, 4000}, {"is_b2b", T::boolean, false}, {"buyer", T::json},
     {"customer_id", T::text}, {"customer_name", T::text}, {"cashier_name", T::text}, {"order_type", T::text},
     {"table_number", T::text}, {"delivery_address", T::text}, {"items", T::json, QJsonArray{}},
     {"amount_paid", T::number}, {"change_due", T::number}, {"source", T::text}, {"branch_id", T::text},
     {"device_id", T::text}, {"device_seq", T::integer}},
    .unique = {{"invoice_no"}},
    .indexes = {{"created_at"}, {"device_id", "device_seq"}, {"invoice_seq"}, {"invoiced_at"}},
    .clientWrites = false,
}};

// Each row carries the product's name beside its id, so an entry can be read without looking up
// the product. The stock before and after have no default and must come from the writer.
const TableRegistration inventoryLogs{{
    .name = "inventory_logs",
    .columns = {{"product_id", T::text}, {"product_name", T::text}, {"type", T::text}, {"quantity_change", T::number, 0},
     {"previous_stock", T::number}, {"new_stock", T::number}, {"unit_cost", T::number}, {"reason", T::text},
     {"order_id", T::text}},
    .indexes = {{"created_at"}},
    .clientWrites = false,
}};

// A row inserted without a status is an open shift. The two differences have no default, so a
// missing value stays distinct from a counted difference of 0.
const TableRegistration shifts{{
    .name = "shifts",
    .columns = {{"status", T::text, "open"}, {"start_time", T::timestamp}, {"end_time", T::timestamp},
     {"opened_by", T::text}, {"opened_by_name", T::text}, {"closed_by_name", T::text}, {"opening_cash", T::number, 0},
     {"total_sales", T::number, 0}, {"cash_difference", T::number}, {"card_difference", T::number},
     {"terminal_id", T::text}, {"terminal_label", T::text}, {"branch_id", T::text}},
    .indexes = {{"terminal_id"}},
    .clientWrites = false,
}};

// invoice_counter has neither a default nor a unique key here, so its value and its uniqueness are
// up to the procedure that writes the row.
const TableRegistration zatcaInvoices{{
    .name = "zatca_invoices",
    .columns = {{"invoice_number", T::text}, {"invoice_type", T::text}, {"invoice_counter", T::integer},
     {"zatca_status", T::text}, {"zatca_errors", T::json}, {"zatca_warnings", T::json}, {"total", T::number, 0},
     {"order_id", T::text}, {"credit_note_id", T::text}, {"doc_kind", T::text}, {"branch_id", T::text}},
    .indexes = {{"branch_id"}},
    .clientWrites = false,
}};

} // namespace
