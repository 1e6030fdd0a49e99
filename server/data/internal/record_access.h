#pragma once

// What the data layer's own code needs to read and write through record objects: the
// rows, the column exchange, bound values and the dialect.
#include "clock.h"
#include "dialect.h"
#include "field_exchange.h"
#include "records.h"
#include "sql_value.h"
