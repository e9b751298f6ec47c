#pragma once
#include <QString>

// Ids that go into a PostgREST filter ("eq.<id>", "in.(<a>,<b>)") come from records and server rows.
// Only plain ids (1 to 64 of A-Z a-z 0-9 "_" "-") are put there, so no record can add a list separator,
// a bracket or an operator to the query.
bool isFilterId(const QString &text);
