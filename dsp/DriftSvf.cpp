/*
 * Instantiates the double filter once, matching the header's extern template.
 */
#include "dsp/DriftSvf.h"

template class DriftSvf<double>;
