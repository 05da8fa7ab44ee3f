'use strict';
// Loads the built plug-in (module "addon"). The environment variable
// ORVANE_DRIVER_ADDON names the .node file to load; without it, the file that
// the repository's release build leaves in build/orvane-driver/.
const path = require('node:path');

module.exports = require(process.env.ORVANE_DRIVER_ADDON ||
  path.join(__dirname, '..', 'build', 'orvane-driver', 'orvane-driver.node'));
