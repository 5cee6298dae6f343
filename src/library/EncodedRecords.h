// Each record's object in the index, kept until a field it stores changes, so a save of a large library
// re-encodes only the records that changed. The table is keyed by record and shared by every thread (the
// load primes the records it decodes); a record leaves it when it is destroyed.
#pragma once

#include "library/Model.h"

#include <QJsonObject>

namespace library {

// art.encode(false), from the table when nothing it stores has changed since it was made. The record must
// not change meanwhile (main thread, or a record nobody else holds yet).
QJsonObject encodedObject(Model& art);
// Removes the record's entry (its destructor).
void forgetEncoded(const Model* art);

} // namespace library
