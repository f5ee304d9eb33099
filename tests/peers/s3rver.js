// Starts the s3rver test store on loopback with the credentials and the bucket of the calling test, seeds it
// with objects, and prints "listening <port>" once it accepts requests.
//
// Environment: S3RVER_PORT (0: any free port), S3RVER_DIR (data folder), S3RVER_BUCKET, S3RVER_ACCESS_KEY, S3RVER_SECRET_KEY,
// S3RVER_SEED (optional: a JSON file [{"key": "...", "hex": "..."}, ...]). Run under
// NODE_OPTIONS=--openssl-legacy-provider: the store's continuation tokens use DES, which OpenSSL 3 keeps in its
// legacy provider (Debian's Node 18 and Node 20 alike).
//
// The store is release 4.0.4 (tests/peers/package.json), the last one whose whole tree runs on Debian 12's
// Node 18 as well as on newer Node: 5.0.0 takes a router that needs Node 20.
const fs = require('node:fs')
const S3rver = require('@20minutes/s3rver')
const AWSAccount = require('@20minutes/s3rver/lib/models/account')
const S3Object = require('@20minutes/s3rver/lib/models/object')

function required(name) {
  const value = process.env[name]
  if (!value) {
    console.error(`s3rver peer: ${name} is not set`)
    process.exit(2)
  }
  return value
}

// A listing page reads the metadata of each of its 1,000 objects, and the store does that with three promise
// reads per object (a stat, the metadata file, the MD5 file), each a trip through libuv's thread pool and back
// with its file handle and promises: that was most of the JavaScript thread's time per page, and every client
// waits on that one thread. The same three files read at once give the same answer for a fraction of the time.
// An object without its MD5 file yet (the store makes it on first read) goes the store's own way.
function readMetadataAtOnce(store) {
  const storesOwn = store.getMetadata.bind(store)
  store.getMetadata = async function (bucket, key) {
    const objectPath = this.getResourcePath(bucket, key, 'object')
    let md5
    try {
      md5 = fs.readFileSync(`${objectPath}.md5`).toString()
    } catch {
      return storesOwn(bucket, key)
    }
    const stat = fs.statSync(objectPath) // an object removed meanwhile fails with ENOENT, as in the store's own
    let stored
    try {
      stored = JSON.parse(fs.readFileSync(this.getResourcePath(bucket, key, 'metadata.json')))
    } catch (err) {
      if (err.code !== 'ENOENT') throw err
    }
    return {
      ...stored,
      etag: JSON.stringify(md5),
      'last-modified': stat.mtime.toUTCString(),
      'content-length': stat.size,
    }
  }
}

async function main() {
  const port = Number(required('S3RVER_PORT'))
  const directory = required('S3RVER_DIR')
  const bucket = required('S3RVER_BUCKET')
  const accessKey = required('S3RVER_ACCESS_KEY')
  const secretKey = required('S3RVER_SECRET_KEY')

  // Only the test's own key pair signs: the built-in dummy pair is withdrawn.
  AWSAccount.DUMMY_ACCOUNT.revokeAccessKey('S3RVER')
  AWSAccount.DUMMY_ACCOUNT.createKeyPair(accessKey, secretKey)

  fs.mkdirSync(directory, { recursive: true })
  const server = new S3rver({
    address: '127.0.0.1',
    port,
    directory,
    silent: true,
    configureBuckets: [{ name: bucket, configs: [] }],
  })
  readMetadataAtOnce(server.store)
  const address = await server.run()

  const seed = process.env.S3RVER_SEED
  if (seed) {
    // Eight puts at a time, so that the store's file writes overlap (about three times faster than one by one).
    // A key seeded twice keeps its last bytes, as it would put one after the other.
    const objects = [...new Map(JSON.parse(fs.readFileSync(seed, 'utf8')).map((o) => [o.key, o])).values()]
    let next = 0
    const putter = async () => {
      while (next < objects.length) {
        const { key, hex } = objects[next++]
        await server.store.putObject(new S3Object(bucket, key, Buffer.from(hex, 'hex'), {}))
      }
    }
    await Promise.all(Array.from({ length: 8 }, putter))
  }
  process.stdout.write(`listening ${address.port}\n`)
}

main().catch((err) => {
  console.error(`s3rver peer: ${err.stack || err}`)
  process.exit(1)
})
