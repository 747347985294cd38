// Numbers as the page writes them, by the rule the pictures follow: counts
// with every digit, grouped in threes; sizes of files in KiB, MiB, ... (kB,
// MB with powers of 1000); a unit the user named after other weights; and
// shares as percentages. Each function gives the same text as its namesake
// of the command's number formatting, character for character.

// The exact decimal digits of |value| (finite): every digit of a double
// below 10^21 lies within the first hundred decimals, and a double from
// 10^21 up is an integer.
function exactDigits(value) {
  var m = Math.abs(value);
  if (m < 1e21) {
    var text = m.toFixed(100), point = text.indexOf('.');
    return { digits: text.slice(0, point) + text.slice(point + 1), point: point };
  }
  var whole = BigInt(m).toString();
  return { digits: whole, point: whole.length };
}

// `digits` with a decimal point after `point` of them, cut after `keep`
// digits (keep may be at most digits.length) and rounded half to even, as
// printf rounds the exact value; the number of digits before the point
// grows by one when the rounding carries over the first.
function roundDigits(digits, point, keep) {
  var head = digits.slice(0, Math.max(0, keep)), next = digits.charAt(keep), rest = digits.slice(keep + 1);
  var up = next > '5' || (next === '5' && (/[1-9]/.test(rest) || (head !== '' && +head.charAt(head.length - 1) % 2 === 1)));
  if (keep < 0) up = false;
  if (up) {
    var chars = head.split(''), i = chars.length - 1;
    while (i >= 0 && chars[i] === '9') chars[i--] = '0';
    if (i >= 0) chars[i] = String(+chars[i] + 1);
    else { chars.unshift('1'); point++; }
    head = chars.join('');
  }
  return { digits: head, point: point };
}

// printf's "%.<decimals>f": the exact value rounded half to even.
export function printFixed(value, decimals) {
  if (value !== value) return 'nan';
  if (!isFinite(value)) return value > 0 ? 'inf' : '-inf';
  var sign = value < 0 || Object.is(value, -0) ? '-' : '';
  var exact = exactDigits(value);
  var r = roundDigits(exact.digits, exact.point, exact.point + decimals);
  var whole = r.digits.slice(0, r.point).replace(/^0+(?=\d)/, '') || '0';
  var fraction = r.digits.slice(r.point);
  while (fraction.length < decimals) fraction += '0';
  return sign + whole + (decimals > 0 ? '.' + fraction : '');
}

// printf's "%.<precision>g": `precision` significant digits, in exponent
// notation below 10^-4 and from 10^precision, trailing zeros dropped.
export function printGeneral(value, precision) {
  if (value !== value) return 'nan';
  if (!isFinite(value)) return value > 0 ? 'inf' : '-inf';
  var sign = value < 0 || Object.is(value, -0) ? '-' : '';
  if (value === 0) return sign + '0';
  var exact = exactDigits(value), first = exact.digits.search(/[1-9]/);
  var r = roundDigits(exact.digits, exact.point, first + precision);
  var lead = r.digits.search(/[1-9]/);
  var exponent = r.point - lead - 1, significant = r.digits.slice(lead, lead + precision);
  if (exponent < -4 || exponent >= precision) {
    var mantissa = significant.charAt(0) + ('.' + significant.slice(1)).replace(/\.?0+$/, '');
    if (mantissa.endsWith('.')) mantissa = mantissa.slice(0, -1);
    var e = Math.abs(exponent);
    return sign + mantissa + 'e' + (exponent < 0 ? '-' : '+') + (e < 10 ? '0' : '') + e;
  }
  var text = printFixed(Math.abs(value), Math.max(0, precision - 1 - exponent));
  if (text.indexOf('.') >= 0) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return sign + text;
}

// At most `decimals` decimals, trailing zeros and point dropped, no "-0".
export function fixedTrimmed(value, decimals) {
  if (!isFinite(value)) value = 0;
  var text = printFixed(value, decimals);
  if (text.indexOf('.') >= 0) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text === '-0' ? '0' : text;
}

// Commas between every three digits of the integer part.
function grouped(text) {
  var begin = text.charAt(0) === '-' ? 1 : 0, point = text.indexOf('.');
  var end = point < 0 ? text.length : point, out = text.slice(0, begin);
  for (var i = begin; i < end; i++) {
    if (i > begin && (end - i) % 3 === 0) out += ',';
    out += text.charAt(i);
  }
  return out + text.slice(end);
}

var SUPERSCRIPT = ['\u2070', '\u00B9', '\u00B2', '\u00B3', '\u2074', '\u2075', '\u2076', '\u2077', '\u2078', '\u2079'];
function superscript(exponent) {
  var out = exponent < 0 ? '\u207B' : '';
  String(Math.abs(exponent)).split('').forEach(function (c) { out += SUPERSCRIPT[+c]; });
  return out;
}

// A count or other weight: every digit before the point, grouped in
// threes; six significant digits in all, at most twelve decimals; from
// 10^21 on three significant digits times a power of ten.
export function humanCount(value) {
  if (value !== value) return '?';
  if (!isFinite(value)) return value > 0 ? '\u221E' : '-\u221E';
  var magnitude = Math.abs(value);
  if (magnitude >= 1e21) {
    var exponent = Math.floor(Math.log10(magnitude));
    var mantissa = value / Number('1e' + exponent);
    if (Math.abs(mantissa) >= 9.995) { mantissa /= 10; ++exponent; }
    return fixedTrimmed(mantissa, 2) + ' \u00D7 10' + superscript(exponent);
  }
  var integerDigits = magnitude >= 1 ? Math.floor(Math.log10(magnitude)) + 1 : 0;
  var decimals = Math.max(0, 6 - integerDigits);
  if (magnitude > 0 && magnitude < 1) {
    var leadingZeros = -Math.floor(Math.log10(magnitude)) - 1;
    decimals = Math.min(leadingZeros + 6, 12);
  }
  return grouped(fixedTrimmed(value, decimals));
}

var BINARY = ['B', 'KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];
var DECIMAL = ['B', 'kB', 'MB', 'GB', 'TB', 'PB', 'EB'];
// A size in bytes: "512 B", "1.50 KiB", "23.0 MiB", or with `si` "1.54 kB":
// three significant digits from a kibibyte (kilobyte) up.
export function humanBytes(bytes, si) {
  var base = si ? 1000 : 1024;
  if (!isFinite(bytes) || bytes < 0) return printGeneral(bytes, 6) + ' B';
  var unit = 0;
  while (bytes >= base && unit < 6) { bytes /= base; ++unit; }
  var name = (si ? DECIMAL : BINARY)[unit];
  if (unit === 0) return printFixed(bytes, 0) + ' ' + name;
  return printFixed(bytes, bytes < 9.995 ? 2 : bytes < 99.95 ? 1 : 0) + ' ' + name;
}

// A weight in its unit: `unit` is { bytes, si, unit } as the page's data
// gives them (unit: the name of any other unit, or empty).
export function humanWeight(value, unit) {
  if (unit && unit.bytes) return humanBytes(value, !!unit.si);
  var text = humanCount(value);
  return unit && unit.unit ? text + ' ' + unit.unit : text;
}

// `part` as a share of `whole`: "100%", "50.0%", "2.5%", "0.012%", "<0.001%".
export function humanShare(part, whole) {
  if (!(whole > 0) || !isFinite(part)) return '?%';
  var share = 100 * part / whole;
  if (share >= 99.95 && share <= 100) return '100%';
  if (share >= 10) return printFixed(share, 1) + '%';
  if (share >= 0.001) return printGeneral(share, 3) + '%';
  if (share > 0) return '<0.001%';
  return '0%';
}

// The function that writes a weight; `bytes`, `si` and `unit` as the
// page's data block gives them.
export function weightFormat(bytes, si, unit) {
  var how = { bytes: !!bytes, si: !!si, unit: unit || '' };
  return function formatWeight(w) {
    return w === null || w === undefined ? '?' : humanWeight(w, how);
  };
}

// `part` as a share of `whole`, as the pictures write it.
export function percent(part, whole) {
  return humanShare(part, whole);
}

// A change from `old` to `now` as the pictures write it: "+212 MiB,
// +28.5%", "−30, −60.0%", "+30, new" for what weighed nothing before, "no
// change" when there is none; the weight by `formatWeight`.
export function changeText(now, old, formatWeight) {
  var change = now - old;
  if (change === 0) return 'no change';
  var text = (change > 0 ? '+' : '\u2212') + formatWeight(Math.abs(change)) + ', ';
  if (!(old > 0)) return text + 'new';
  var share = printFixed(100 * change / old, 1);
  return text + (share.charAt(0) === '-' ? '\u2212' + share.slice(1) : '+' + share) + '%';
}

// What a tooltip says of node n's change: "was 203 KiB, +96.7 KiB, +47.5%";
// '' when the node's old weight is not known.
export function wasText(now, old, formatWeight) {
  if (old !== old || now !== now) return '';
  return 'was ' + formatWeight(old) + ', ' + changeText(now, old, formatWeight);
}

// "1 item", "12,345 items".
export function itemsText(items) {
  return humanCount(items) + (items === 1 ? ' item' : ' items');
}
