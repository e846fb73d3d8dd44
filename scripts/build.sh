#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs what the build needs (Debian 12 packages), then configures, builds
# and stages the plug-ins in <build dir>/plugins.
#   scripts/build.sh [--sanitize] [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib/build.sh
build_plugins "$@"
