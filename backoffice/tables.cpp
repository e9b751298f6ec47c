// The tables of the back office. Add a table with one more TableRegistration; add a column by appending it
// (an existing data file gains the column on the next start).
#include "schema.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using T = ColType;

const TableRegistration appSettings{{
    .name = "app_settings",
    .columns = {{"business_name", T::Text}, {"vat_number", T::Text}, {"cr_number", T::Text}, {"address", T::Text},
     {"phone", T::Text}, {"logo_url", T::Text, QJsonValue::Undefined, 2048}, {"industry_type", T::Text, "general"},
     {"loyalty_required", T::Integer, 10}},
}};

const TableRegistration branches{{
    .name = "branches",
    .columns = {{"name", T::Text}, {"address", T::Text}, {"phone", T::Text}, {"industry_type", T::Text},
     {"is_active", T::Bool, true}},
}};

const TableRegistration employeeProfiles{{
    .name = "employee_profiles",
    .columns = {{"name", T::Text}, {"role", T::Text, "employee"}, {"permissions", T::Json, QJsonObject{}},
     {"is_active", T::Bool, true}, {"branch_id", T::Text}, {"phone", T::Text}},
}};

const TableRegistration productCategories{{
    .name = "product_categories",
    .columns = {{"name", T::Text}, {"name_ar", T::Text}, {"is_active", T::Bool, true}, {"sort_order", T::Integer, 0}},
}};

const TableRegistration products{{
    .name = "products",
    .columns = {{"name", T::Text}, {"name_ar", T::Text}, {"base_price", T::Number, 0}, {"cost_price", T::Number},
     {"tax_inclusive", T::Bool, true}, {"tax_rate", T::Number, 15}, {"vat_category", T::Text, "S"},
     {"vat_exemption_code", T::Text}, {"category_id", T::Text}, {"barcode", T::Text}, {"sku", T::Text},
     {"image_url", T::Text, QJsonValue::Undefined, 2048}, {"is_active", T::Bool, true}, {"track_inventory", T::Bool, false},
     {"stock_quantity", T::Number, 0}, {"min_stock_alert", T::Number}, {"sort_order", T::Integer, 0}},
    .unique = {{"barcode"}, {"sku"}},
    .indexes = {{"category_id"}},
    .listOrders = {{"sort_order", "name"}},
}};

const TableRegistration customers{{
    .name = "customers",
    .columns = {{"name", T::Text}, {"legal_name", T::Text}, {"phone", T::Text}, {"customer_type", T::Text, "individual"},
     {"vat_number", T::Text}, {"cr_number", T::Text}, {"addr_street", T::Text}, {"addr_building", T::Text},
     {"addr_district", T::Text}, {"addr_city", T::Text}, {"addr_postal", T::Text}, {"addr_additional", T::Text},
     {"stamps", T::Integer, 0}},
    .unique = {{"phone"}},
}};

const TableRegistration bookingSpecialists{{
    .name = "booking_specialists",
    .columns = {{"name", T::Text}, {"is_active", T::Bool, true}, {"sort_order", T::Integer, 0}, {"branch_id", T::Text}},
}};

const TableRegistration expenses{{
    .name = "expenses",
    .columns = {{"title", T::Text}, {"amount", T::Number, 0}, {"category", T::Text}, {"payment_method", T::Text},
     {"notes", T::Text, QJsonValue::Undefined, 2000}, {"branch_id", T::Text}},
    .indexes = {{"created_at"}},
}};

const TableRegistration purchaseInvoices{{
    .name = "purchase_invoices",
    .columns = {{"supplier_name", T::Text}, {"supplier_vat", T::Text}, {"invoice_number", T::Text}, {"invoice_date", T::Text},
     {"claim_date", T::Text}, {"net_amount", T::Number, 0}, {"vat_amount", T::Number, 0},
     {"invoice_kind", T::Text, "tax"}, {"deductible", T::Bool, true}, {"non_deductible_reason", T::Text},
     {"paid", T::Bool, true}, {"due_date", T::Text}, {"paid_at", T::Text}, {"expense_account", T::Text},
     {"branch_id", T::Text}},
    .unique = {{"supplier_name", "invoice_number"}},
}};

// Written by the server's own procedures (sales, stock, shifts, e-invoicing); clients only read them.
const TableRegistration orders{{
    .name = "orders",
    .columns = {{"invoice_no", T::Text}, {"invoice_seq", T::Integer}, {"order_number", T::Text},
     {"daily_order_number", T::Integer}, {"invoiced_at", T::Timestamp}, {"total", T::Number, 0},
     {"subtotal", T::Number, 0}, {"tax_amount", T::Number, 0}, {"rounding_amount", T::Number, 0},
     {"discount_amount", T::Number, 0}, {"discount_net", T::Number, 0}, {"lines_net", T::Number, 0},
     {"tax_breakdown", T::Json, QJsonArray{}}, {"payment_method", T::Text}, {"status", T::Text},
     {"zatca_status", T::Text}, {"zatca_qr", T::Text, QJsonValue::Undefined, 4000}, {"is_b2b", T::Bool, false}, {"buyer", T::Json},
     {"customer_id", T::Text}, {"customer_name", T::Text}, {"cashier_name", T::Text}, {"order_type", T::Text},
     {"table_number", T::Text}, {"delivery_address", T::Text}, {"items", T::Json, QJsonArray{}},
     {"amount_paid", T::Number}, {"change_due", T::Number}, {"source", T::Text}, {"branch_id", T::Text},
     {"device_id", T::Text}, {"device_seq", T::Integer}},
    .unique = {{"invoice_no"}},
    .indexes = {{"created_at"}, {"device_id", "device_seq"}, {"invoice_seq"}, {"invoiced_at"}},
    .clientWrites = false,
}};

const TableRegistration inventoryLogs{{
    .name = "inventory_logs",
    .columns = {{"product_id", T::Text}, {"product_name", T::Text}, {"type", T::Text}, {"quantity_change", T::Number, 0},
     {"previous_stock", T::Number}, {"new_stock", T::Number}, {"unit_cost", T::Number}, {"reason", T::Text},
     {"order_id", T::Text}},
    .indexes = {{"created_at"}},
    .clientWrites = false,
}};

const TableRegistration shifts{{
    .name = "shifts",
    .columns = {{"status", T::Text, "open"}, {"start_time", T::Timestamp}, {"end_time", T::Timestamp},
     {"opened_by", T::Text}, {"opened_by_name", T::Text}, {"closed_by_name", T::Text}, {"opening_cash", T::Number, 0},
     {"total_sales", T::Number, 0}, {"cash_difference", T::Number}, {"card_difference", T::Number},
     {"terminal_id", T::Text}, {"terminal_label", T::Text}, {"branch_id", T::Text}},
    .indexes = {{"terminal_id"}},
    .clientWrites = false,
}};

const TableRegistration zatcaInvoices{{
    .name = "zatca_invoices",
    .columns = {{"invoice_number", T::Text}, {"invoice_type", T::Text}, {"invoice_counter", T::Integer},
     {"zatca_status", T::Text}, {"zatca_errors", T::Json}, {"zatca_warnings", T::Json}, {"total", T::Number, 0},
     {"order_id", T::Text}, {"credit_note_id", T::Text}, {"doc_kind", T::Text}, {"branch_id", T::Text}},
    .indexes = {{"branch_id"}},
    .clientWrites = false,
}};

} // namespace
