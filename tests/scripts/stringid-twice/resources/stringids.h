// Faults check-string-ids must find: a name defined twice, an id named twice, an id the table lacks.
#pragma once

#include <cstdint>

constexpr uint32_t kTextOne = 100;
constexpr uint32_t kTextOne = 101;
constexpr uint32_t kTextAlsoOne = 100;
constexpr uint32_t kTextMissing = 102;
