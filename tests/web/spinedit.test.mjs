// The page's spin-edit rule against the table the program's rule is tested
// with (tests/shell/spinedit-cases.tsv).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { SpinRule } from '../../web/spinedit.js';

const table = readFileSync(new URL('../shell/spinedit-cases.tsv', import.meta.url), 'utf8');
const decode = (text) => text.replace(/\\x([0-9a-fA-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));

test('the page\'s spin edit follows the program\'s rule table', () => {
  let rows = 0;
  for (const line of table.split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const cell = line.split('\t');
    assert.equal(cell.length, 8, line);
    const [min, max, maxLength, increment] = cell.slice(0, 4).map(Number);
    const rule = new SpinRule({ min, max, maxLength, increment });
    const [op, , extra, expected] = cell.slice(4);
    // The page's field cuts the text to its length and refuses other characters as it is typed.
    let text = decode(cell[5]);
    if (op !== 'char') text = [...text].filter((ch) => rule.isValidChar(ch)).join('').slice(0, maxLength || undefined);
    switch (op) {
      case 'value': assert.equal(String(rule.valueOf(text)), expected, line); break;
      case 'char': assert.equal(rule.isValidChar(text) ? '1' : '0', expected, line); break;
      case 'exit':
        rule.enter(String(Number(extra)));
        assert.equal(rule.exit(text), expected, line);
        break;
      case 'step': assert.equal(rule.step(text, extra === 'up'), expected, line); break;
      default: assert.fail(`unknown operation: ${line}`);
    }
    rows++;
  }
  assert.ok(rows > 0);
});
