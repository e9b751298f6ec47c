#pragma once
// The records of the data model.
#include "data/branch.h"
#include "data/cart_line.h"
#include "data/customer.h"
#include "data/open_shift.h"
#include "data/product.h"
#include "data/product_category.h"
#include "data/sale.h"
#include "data/seller.h"
