// Makes a page script smaller in place: no whitespace or comments, shorter code, and short names
// for what is local to its functions. Its top-level names stay, as the page's other scripts and
// the tests reach them (Module, FS and the exported functions).
// usage: node minify_script.js FILE   (with Debian's terser on NODE_PATH)
'use strict';
const fs = require('fs');
const {minify} = require('terser');

const file = process.argv[2];
const source = fs.readFileSync(file, 'utf8');
minify(source, {toplevel: false, compress: {passes: 2}, mangle: {toplevel: false}})
    .then((result) => fs.writeFileSync(file, result.code))
    .catch((error) => {
      console.error(`${file}: ${error.message}`);
      process.exit(1);
    });
