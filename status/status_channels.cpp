#include "panel/morvantis.h"
#include "panel/procedure.h"

namespace morvantis {

void Morvantis::EingangEmpfang_Change(std::int16_t, const Value&, const Value&, std::int32_t, double) {}
void Morvantis::AusgangEmpfang_Change(std::int16_t, const Value&, const Value&, std::int32_t, double) {}
void Morvantis::MerkerEmpfang_Change(std::int16_t, const Value&, const Value&, std::int32_t, double) {}
void Morvantis::EinNichtEmpfang_Change(std::int16_t, const Value&, const Value&, std::int32_t, double) {}
void Morvantis::AusNichtEmpfang_Change(std::int16_t, const Value&, const Value&, std::int32_t, double) {}
void Morvantis::MerNichtEmpfang_Change(std::int16_t, const Value&, const Value&, std::int32_t, double) {}
void Morvantis::empfangAenderung(const char*, names::Kanal, std::int16_t, const Value&) {}
void Morvantis::nichtEmpfangAenderung(const char*, names::Kanal, std::int16_t) {}

}  // namespace morvantis
