#pragma once
#include "quillanthorpe_vst2_interface.h"
