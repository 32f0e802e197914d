#pragma once
/// The base of the app's shared managers and the account notifications; one definition, kept in util.

#include "core/util/base_manage.h"
