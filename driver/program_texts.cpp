/*
 * Defines the shared texts; creditLine stays empty until step 3 fills it.
 */
#include "driver/program_texts.h"

#include <string>

platform::Text creditLine;

const platform::Text titleLine =
    std::string(23, ' ') + "ZEL-Vortenza: QuAdRi SuOnAtI ~ ~ ~ :Eco-Lume!" + std::string(23, ' ');
