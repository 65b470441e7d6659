/*
 * Defines the shared download states and banner values; AdHeight starts at 0.
 */
#include "core/online/onlinestatus.h"

SharedValue<QString> UpdateStatus;
SharedValue<QString> AdStatus;
SharedValue<QString> AdPicUrl;
SharedValue<QString> AdUrl;
SharedValue<int> AdHeight{0};
SharedValue<QString> AdPicFile;
