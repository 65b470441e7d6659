#pragma once

// The grids' cells whose text the store's statements spell in Chinese (type
// and direction labels, the contact list's "no record" time), shown in the
// interface's language. The texts are made from the stored values, never
// read back from the cells, so searches and filters, which work on the
// stored values, are the same in every language.

class QueryGridModel;

// The message grid: type and direction labels from the stored Type and Des.
void ShowMessageLabels(QueryGridModel &messages);
// The contact list: the time column of a contact without a cached newest
// message time.
void ShowContactTimes(QueryGridModel &contacts);
