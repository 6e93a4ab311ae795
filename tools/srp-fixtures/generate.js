#!/usr/bin/env node
// Writes SRP test vectors computed by the user pool's JavaScript client, with
// fixed "random" values injected, so that lib/srp can be checked against the
// reference implementation on both sides of the exchange.
//
//   cd tools/srp-fixtures && npm install && node generate.js > ../../tests/fixtures/srp/cases.json
'use strict';

const crypto = require('crypto');
const AuthenticationHelper = require('amazon-cognito-identity-js/lib/AuthenticationHelper').default;
const BigInteger = require('amazon-cognito-identity-js/lib/BigInteger').default;

// Deterministic bytes: SHA-256 chained from a label.
function fixedBytes(label, n) {
    let out = Buffer.alloc(0);
    for (let i = 0; out.length < n; ++i)
        out = Buffer.concat([out, crypto.createHash('sha256').update(`${label}/${i}`).digest()]);
    return out.subarray(0, n);
}

function bigFromBytes(buf) { return new BigInteger(buf.toString('hex'), 16); }

function modPowSync(base, exp, mod) {
    let r;
    base.modPow(exp, mod, (err, v) => { if (err) throw err; r = v; });
    return r;
}

function makeCase(label, poolName, userId, password, timestamp, saltBytes) {
    const helper = new AuthenticationHelper(poolName);
    const N = helper.N, g = helper.g, k = helper.k;

    // Client ephemeral a, injected in place of the helper's random one.
    const a = bigFromBytes(fixedBytes(`${label}/a`, 128));
    helper.smallAValue = a;
    helper.largeAValue = undefined;
    helper.getLargeAValue(() => {});
    const A = helper.largeAValue;

    // Server side as the pool computes it: v = g^x, B = k*v + g^b.
    const salt = bigFromBytes(saltBytes);
    const x = new BigInteger(
        helper.hexHash(helper.padHex(salt) + helper.hash(`${poolName}${userId}:${password}`)), 16);
    const v = modPowSync(g, x, N);
    const b = bigFromBytes(fixedBytes(`${label}/b`, 128));
    const B = k.multiply(v).add(modPowSync(g, b, N)).mod(N);

    let key;
    helper.getPasswordAuthenticationKey(userId, password, B, salt, (err, hkdf) => {
        if (err) throw err;
        key = Buffer.from(hkdf);
    });

    const secretBlock = fixedBytes(`${label}/secret`, 96).toString('base64');
    const message = Buffer.concat([
        Buffer.from(poolName, 'utf8'),
        Buffer.from(userId, 'utf8'),
        Buffer.from(secretBlock, 'base64'),
        Buffer.from(timestamp, 'utf8'),
    ]);
    const signature = crypto.createHmac('sha256', key).update(message).digest('base64');

    return {
        label,
        poolName,
        userId,
        password,
        saltHex: helper.padHex(salt),
        smallAHex: a.toString(16),
        largeAHex: A.toString(16),
        smallBHex: b.toString(16),
        largeBHex: B.toString(16),
        kHex: k.toString(16),
        uHex: helper.UValue.toString(16),
        xHex: x.toString(16),
        verifierHex: helper.padHex(v),
        keyHex: key.toString('hex'),
        secretBlock,
        timestamp,
        signature,
    };
}

const cases = [
    makeCase('plain', 'AbCdEf123', 'ops@demo.vorantis.test', 'Correct-Horse-9', 'Wed Dec 16 04:05:06 UTC 2026',
             fixedBytes('plain/salt', 16)),
    // A salt whose top bit is set needs the leading 00 byte when hashed.
    makeCase('high-bit-salt', 'EuPool9', '6f1c2a9e-4b7d-4c1e-9a77-0d2f5e8b1c33', 'pässwörd ✓ 42',
             'Mon Jan 5 09:00:00 UTC 2026', Buffer.concat([Buffer.from([0xf3]), fixedBytes('hb/salt', 15)])),
    // A short salt with leading zero nibbles.
    makeCase('short-salt', 'x', 'u', '', 'Sat Feb 29 23:59:59 UTC 2028', Buffer.from([0x00, 0x0a, 0x7f])),
];
for (let i = 0; i < 5; ++i)
    cases.push(makeCase(`random-${i}`, 'PoolR' + i, `user${i}@example.test`, `pw-${i}-${'z'.repeat(i * 7)}`,
                        'Tue Mar 3 12:34:56 UTC 2026', fixedBytes(`r${i}/salt`, 16)));

process.stdout.write(JSON.stringify({
    generator: 'tools/srp-fixtures/generate.js with amazon-cognito-identity-js ' +
        require('amazon-cognito-identity-js/package.json').version,
    cases,
}, null, 2) + '\n');
